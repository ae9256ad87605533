// KNXnet/IP service frames of the display family: the parser's class per service type, the header
// and body checks, the descriptions, knxd's answers, and the cEMI message of the requests.
#include "FrameTestSupport.h"

#include "frame/FrameException.h"
#include "frame/ip/ServiceFrameParser.h"
#include "frame/ip/ServiceFrames.h"
#include "support/FrameCorpus.h"
#include "support/TestEnvironment.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::ip;
using talvo::test::describe;
using talvo::test::fromHex;
using talvo::test::isUnreadable;
using talvo::test::valueOf;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

namespace {

// Eight bytes whose first byte states the structure length 8 and whose second is host protocol
// code 1. It serves as the control endpoint of every built connect request and as the default data
// endpoint, so its last six bytes come back as data_endpoint.data.
const std::string ControlHpai = "08 01 0A C9 00 02 0E 57";

// Reads the whole corpus again on each call and returns the first frame whose name matches. An
// unknown name throws instead of returning an empty datagram, so a misspelt case fails its test
// rather than testing zero bytes.
Bytes corpusFrame(const std::string& name) {
    for (const auto& frame : talvo::test::readDescribeCorpus(talvo::test::sourcePath("")))
        if (frame.name == name)
            return frame.datagram;
    throw std::runtime_error("no corpus frame " + name);
}

// A frame of the service type around the body, with the right total length.
Bytes frameOf(unsigned short serviceType, const std::string& body, unsigned char version = 0x10) {
    // Header layout: header size 6, the version, then the service type big-endian, high byte
    // first. For example, 0x0205 becomes 02 05.
    Bytes bytes{0x06, version, static_cast<unsigned char>(serviceType >> 8), static_cast<unsigned char>(serviceType)};
    const Bytes bodyBytes = fromHex(body);
    // The total length counts the six header bytes as well as the body. A body of "01 00" gives 8,
    // written as 00 08, so the frame states exactly its own size.
    const std::size_t length = 6 + bodyBytes.size();
    bytes.push_back(static_cast<unsigned char>(length >> 8));
    bytes.push_back(static_cast<unsigned char>(length));
    bytes.insert(bytes.end(), bodyBytes.begin(), bodyBytes.end());
    return bytes;
}

// The body order is control HPAI, data HPAI, then the CRI. The tests build connect requests of
// service type 0x0205 this way and vary only the CRI or the data HPAI.
Bytes connectRequest(const std::string& cri, const std::string& dataHpai = ControlHpai) {
    return frameOf(0x0205, ControlHpai + dataHpai + cri);
}

// A new parser is built for every call, so its default protocol versions apply. Under those
// defaults a version byte of 0x20 is refused.
ServiceFrame::Ptr parse(const Bytes& bytes) {
    return ServiceFrameParser().createFrame(bytes.data(), bytes.size(), false);
}

// This dereferences the result of parse. It is used only on frames whose header the parser
// accepts, because a refused header throws before anything is described.
PropertyCollection described(const Bytes& bytes) {
    return describe(*parse(bytes));
}

// The message and the code are joined into one string so a single comparison checks both. A frame
// that is wrongly accepted yields "created", which shows up as a readable mismatch. Only
// Poco::Exception is caught, so any other exception still fails the test.
std::string invalidFrameText(const Bytes& bytes) {
    try {
        parse(bytes);
    } catch (const Poco::Exception& error) {
        return error.message() + "/" + std::to_string(error.code());
    }
    return "created";
}

}  // namespace

// Each corpus frame must parse as valid and report its class under frame.name. The routing
// indication maps to no class of its own and comes back as the base ServiceFrame.
TEST(ServiceFrameParser, CreatesTheClassOfEachServiceType) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"search_request", "SearchRequest"},
        {"search_response", "SearchResponse"},
        {"description_request", "DescriptionRequest"},
        {"description_response", "DescriptionResponse"},
        {"connect_request_tunnel", "ConnectRequest"},
        {"tunnel_connect_response", "ConnectResponse"},
        {"connectionstate_request", "ConnectionStateRequest"},
        {"connectionstate_response", "ConnectionStateResponse"},
        {"disconnect_request", "DisconnectRequest"},
        {"tunnel_disconnect_response", "DisconnectResponse"},
        {"device_configuration_request_mpropread_con", "DeviceConfigurationRequest"},
        {"device_configuration_ack", "DeviceConfigurationAck"},
        {"tunneling_request_ldata_con", "TunnellingRequest"},
        {"tunneling_ack", "TunnellingAck"},
        {"routing_indication", "ServiceFrame"},
    };
    for (const auto& [name, className] : cases) {
        const Bytes bytes = corpusFrame(name);
        ServiceFrameParser parser(bytes.data(), bytes.size(), false);
        EXPECT_TRUE(parser.getFrame().isValid()) << name;
        // The frame's data pointer equals the vector's own pointer, so the parser wraps the
        // caller's bytes instead of copying them. The vector therefore has to outlive the frame.
        EXPECT_EQ(parser.getFrame().Buffer::getData(), bytes.data()) << name << ": a view, no copy";
        EXPECT_EQ(valueOf<std::string>(describe(parser.getFrame()), "frame.name"), className) << name;
    }
}

TEST(ServiceFrameParser, RefusesBadHeaders) {
    // Every header failure gives the same message with code 0. Each case therefore changes one
    // thing in a valid 8-byte frame, so that each refusal has exactly one cause.
    const std::string refused = "Invalid frame type, unable to create a ServiceFrame/0";
    Bytes good = frameOf(0x0208, "01 00");
    EXPECT_EQ(invalidFrameText(Bytes{}), refused);
    Bytes shortHeader = good;
    // The header-size byte is set to 5 where 6 is expected.
    shortHeader[0] = 5;
    EXPECT_EQ(invalidFrameText(shortHeader), refused);
    // These four bytes are shorter than the six-byte header itself.
    EXPECT_EQ(invalidFrameText(fromHex("06 10 02 08")), refused);
    // Byte 5 is the low byte of the total length. The stated length goes from 8 to 7 or 9, while
    // the frame still holds 8 bytes, and both directions are refused.
    for (int delta : {-1, 1}) {
        Bytes wrongLength = good;
        wrongLength[5] = static_cast<unsigned char>(wrongLength[5] + delta);
        EXPECT_EQ(invalidFrameText(wrongLength), refused);
    }

    // A failed parse keeps the previous frame; a parser that holds none says so.
    ServiceFrameParser parser;
    // A parser that has parsed nothing throws IllegalStateException instead of handing out an
    // empty frame.
    EXPECT_THROW(parser.getFrame(), Poco::IllegalStateException);
    parser.parse(good.data(), good.size(), false);
    EXPECT_THROW(parser.parse(shortHeader.data(), shortHeader.size(), false), Poco::Exception);
    // The refused parse left the frame from the earlier good parse in place, so its service type
    // 0x0208 is still reported.
    EXPECT_EQ(parser.getFrame().getServiceType(), 0x0208);
}

TEST(ServiceFrameParser, AcceptedVersions) {
    const Bytes version20 = frameOf(0x0208, "01 00", 0x20);
    const Bytes version10 = frameOf(0x0208, "01 00");
    ServiceFrameParser parser;
    EXPECT_THROW(parser.parse(version20.data(), version20.size(), false), Poco::Exception);
    // setProtocolVersions replaces the accepted set rather than adding to it. After {0x20},
    // version 0x10 is refused, even with the last argument set to true.
    parser.setProtocolVersions({0x10, 0x20});
    EXPECT_NO_THROW(parser.parse(version20.data(), version20.size(), false));
    EXPECT_NO_THROW(parser.parse(version10.data(), version10.size(), false));
    parser.setProtocolVersions({0x20});
    EXPECT_THROW(parser.parse(version10.data(), version10.size(), true), Poco::Exception);
}

TEST(ServiceFrame, PlainFrameOfAnotherServiceType) {
    // A frame with no class of its own writes only frame.* and header.* keys. Its header appears
    // nested as an IPHeader.
    const auto properties = described(corpusFrame("routing_indication"));
    std::vector<std::string> keys;
    properties.getKeys(keys);
    for (const auto& key : keys)
        EXPECT_TRUE(key.rfind("frame.", 0) == 0 || key.rfind("header.", 0) == 0) << key;
    EXPECT_EQ(valueOf<std::string>(properties, "frame.protocol"), "KNXnet/IP");
    EXPECT_EQ(valueOf<unsigned short>(properties, "header.service_type"), 0x0530);
    EXPECT_EQ(valueOf<std::string>(properties, "header.frame.name"), "IPHeader");
}

TEST(ConnectRequest, BodyCheckOfTheCri) {
    // The first CRI byte is its length and the second its connection type. In these cases type 4
    // needs length 4 and layer 0x80, 0x02 or 0x04; type 3 needs length 2; type F0 with length 3
    // passes; type 6 is refused.
    const std::vector<std::tuple<const char*, std::string, bool>> cases{
        {"tunnel, bus monitor layer", "04 04 80 00", true},
        {"tunnel, link layer", "04 04 02 00", true},
        {"tunnel, raw layer", "04 04 04 00", true},
        {"tunnel, layer 3", "04 04 03 00", false},
        {"tunnel of length 2", "02 04", false},
        {"device management", "02 03", true},
        {"device management of length 4", "04 03 00 00", false},
        {"object server", "03 F0 00", true},
        {"type 6", "02 06", false},
    };
    for (const auto& [what, cri, valid] : cases) {
        const Bytes bytes = connectRequest(cri);
        const auto frame = parse(bytes);
        // Even a rejected CRI still yields a ConnectRequest. Body faults show up through isValid,
        // not through a throw or a different class.
        EXPECT_NE(dynamic_cast<ConnectRequest*>(frame.get()), nullptr) << what;
        EXPECT_EQ(frame->isValid(), valid) << what;
    }
    // Data HPAIs with host protocol code 2 are accepted, while code 3, or a stated length of 6
    // instead of 8, makes the request invalid.
    EXPECT_TRUE(parse(connectRequest("04 04 02 00", "08 02 0A C9 00 02 0E 57"))->isValid()) << "TCP endpoint";
    EXPECT_FALSE(parse(connectRequest("04 04 02 00", "08 03 0A C9 00 02 0E 57"))->isValid());
    EXPECT_FALSE(parse(connectRequest("04 04 02 00", "06 01 0A C9 00 02"))->isValid());

    // The nested structures are described under their own prefixes. A CRI's data is everything
    // after its length and type bytes, so "04 04 02 00" gives "02 00".
    const auto properties = described(connectRequest("04 04 02 00"));
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_endpoint.host_protocol_code"), 1);
    EXPECT_EQ(valueOf<std::string>(properties, "control_endpoint.frame.name"), "HPAI");
    EXPECT_EQ(valueOf<Bytes>(properties, "data_endpoint.data"), fromHex("0A C9 00 02 0E 57"));
    EXPECT_EQ(valueOf<std::string>(properties, "connection_request_information.frame.name"), "CRI");
    EXPECT_EQ(valueOf<Bytes>(properties, "connection_request_information.data"), fromHex("02 00"));
}

TEST(ServiceFrames, StatusResponsesAndShortBodies) {
    // A negative connect response still describes channel 0 and status 0x24. Its data endpoint and
    // CRD are marked unreadable rather than left out, and the frame reports itself invalid.
    const Bytes negative = corpusFrame("connect_response_negative");
    const auto refused = described(negative);
    EXPECT_EQ(valueOf<int>(refused, "communication_channel_id"), 0);
    EXPECT_EQ(valueOf<int>(refused, "status"), 0x24);
    EXPECT_TRUE(isUnreadable(refused, "data_endpoint"));
    EXPECT_TRUE(isUnreadable(refused, "connection_response_data_block"));
    EXPECT_FALSE(parse(negative)->isValid());

    EXPECT_TRUE(parse(frameOf(0x0208, "01 00"))->isValid());
    // A single extra body byte turns this valid two-byte body invalid. The same happens for
    // service type 0x020A.
    EXPECT_FALSE(parse(frameOf(0x0208, "01 00 00"))->isValid());
    EXPECT_FALSE(parse(frameOf(0x020A, "01 00 00"))->isValid());

    // The second DIB's length runs past the end.
    const auto search = described(frameOf(0x0202, ControlHpai + "04 01 02 03 0A 02 01"));
    EXPECT_EQ(valueOf<unsigned char>(search, "control_endpoint.host_protocol_code"), 1);
    EXPECT_EQ(valueOf<Bytes>(search, "device_hardware.data"), fromHex("02 03"));
    EXPECT_TRUE(isUnreadable(search, "supported_service_families"));
}

TEST(ServiceFrames, KnxdAnswersDescribeToWhatKnxdSent) {
    // These are corpus answers from a real server. Their values pin the description keys to bytes
    // that were actually received.
    const auto connect = described(corpusFrame("tunnel_connect_response"));
    EXPECT_EQ(valueOf<int>(connect, "communication_channel_id"), 1);
    EXPECT_EQ(valueOf<int>(connect, "status"), 0);
    EXPECT_EQ(valueOf<Bytes>(connect, "data_endpoint.data"), fromHex("0A C9 00 02 0E 57"));
    // The CRD describes connection type 4 and data "00 02".
    EXPECT_EQ(valueOf<unsigned char>(connect, "connection_response_data_block.connection_type_code"), 4);
    EXPECT_EQ(valueOf<Bytes>(connect, "connection_response_data_block.data"), fromHex("00 02"));

    const auto description = described(corpusFrame("description_response"));
    EXPECT_EQ(valueOf<unsigned char>(description, "device_hardware.description_type_code"), 1);
    // 0x36 is 54, the size of the device hardware DIB.
    EXPECT_EQ(valueOf<unsigned char>(description, "device_hardware.structure_length"), 0x36);
    EXPECT_EQ(valueOf<Bytes>(description, "supported_service_families.data"), fromHex("02 01 03 01 04 01 05 01"));
    // Without any further DIBs, the key is still written, holding the text "Not Supported".
    EXPECT_EQ(valueOf<std::string>(description, "other_device_information"), "Not Supported");

    const auto search = described(corpusFrame("search_response"));
    EXPECT_EQ(valueOf<unsigned char>(search, "device_hardware.description_type_code"), 1);
    EXPECT_EQ(valueOf<Bytes>(search, "supported_service_families.data"), fromHex("02 01 04 01 05 01"));

    const auto state = described(corpusFrame("connectionstate_response_unknown_channel"));
    EXPECT_EQ(valueOf<int>(state, "status"), 0x21);

    const auto ack = described(corpusFrame("device_configuration_ack"));
    EXPECT_EQ(valueOf<unsigned char>(ack, "connection_header.communication_channel_id"), 2);
    EXPECT_EQ(valueOf<unsigned char>(ack, "connection_header.service_type_specific"), 0);

    // The device configuration request puts its cEMI fields message_code, property_id and error at
    // the top level.
    const auto request = described(corpusFrame("device_configuration_request_mpropread_con"));
    EXPECT_EQ(valueOf<std::string>(request, "frame.name"), "DeviceConfigurationRequest");
    EXPECT_EQ(valueOf<unsigned char>(request, "message_code"), 0xFB);
    EXPECT_EQ(valueOf<unsigned char>(request, "property_id"), 0x38);
    EXPECT_EQ(valueOf<unsigned char>(request, "error"), 0);
}

TEST(TunnellingRequest, CarriesTheCemiKeysAtTheTopLevel) {
    // Beside its own frame.*, header.* and connection_header.* keys, the tunnelling request writes
    // the cEMI keys such as message_code and destination at the top level.
    const Bytes bytes = corpusFrame("tunneling_request_ldata_con");
    const auto properties = described(bytes);
    EXPECT_EQ(valueOf<std::string>(properties, "frame.protocol"), "KNXnet/IP");
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "TunnellingRequest");
    EXPECT_EQ(valueOf<Bytes>(properties, "frame.data"), bytes);
    // The cEMI starts at offset 10: the 6-byte IP header plus the 4-byte connection header.
    EXPECT_EQ(valueOf<Bytes>(properties, "data.frame.data"), Bytes(bytes.begin() + 10, bytes.end()));
    EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), 0x2E);
    EXPECT_EQ(valueOf<unsigned short>(properties, "destination"), 0x0A01);
    EXPECT_EQ(valueOf<unsigned char>(properties, "connection_header.sequence_counter"), 0);
    EXPECT_EQ(valueOf<unsigned short>(properties, "header.service_type"), 0x0420);
}

TEST(TunnellingRequest, KeepsItsOwnKeysWhenTheCemiCannotBeDescribed) {
    // When the cEMI cannot be described, toProperties throws a FrameException. The keys written
    // before the throw stay in the collection, which shows that the frame, header and connection
    // header keys are written first.
    struct Case {
        const char* what;
        Bytes bytes;
        int code;
    };
    // The first body is only the 4-byte connection header, so reading the absent cEMI is out of
    // bounds. The second wraps a three-byte cEMI that is too small for a buffer.
    const std::vector<Case> cases{
        {"no cEMI message", frameOf(0x0420, "04 01 05 00"), OutOfBoundsCode},
        {"a short property read", talvo::test::wrapCemi(0x0310, fromHex("FC 00 0B")), BufferTooSmallCode},
    };
    for (const Case& c : cases) {
        PropertyCollection properties;
        const auto frame = parse(c.bytes);
        try {
            frame->toProperties(properties);
            // ADD_FAILURE records the failure and carries on, so the property checks below still
            // run when no exception is thrown.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const FrameException& error) {
            EXPECT_EQ(error.code(), c.code) << c.what;
        }
        EXPECT_EQ(valueOf<std::string>(properties, "frame.protocol"), "KNXnet/IP") << c.what;
        EXPECT_TRUE(properties.hasProperty("frame.name")) << c.what;
        EXPECT_TRUE(properties.hasProperty("header.total_length")) << c.what;
        EXPECT_TRUE(properties.hasProperty("connection_header.communication_channel_id")) << c.what;
    }
}
