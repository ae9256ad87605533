// Reading and checking the KNXnet/IP answers of a server: knxd's own answers (captured fixtures),
// the acknowledge validator, and frames that must be refused.
#include "knx/KnxNetIpFrames.h"
#include "support/KnxNetIpFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

using namespace vormek::knx;
using talvo::test::toHex;
using talvo::test::fromHex;
using talvo::test::knxdAnswer;

namespace {

// Reads the bytes into a new frame of the given class; false when the read fails or the frame is
// not valid, as the connectors see it.
template <typename Frame>
bool accepts(const std::vector<unsigned char>& bytes, Frame&& frame = Frame())
{
    // A decode that throws a Poco exception counts as a refusal, so a short or malformed datagram
    // yields false instead of failing the test.
    try {
        frame.decode(bytes);
    } catch (const Poco::Exception&) {
        return false;
    }
    // A frame can decode completely and still be refused here. For the validator classes, the
    // expected channel and sequence take part in the outcome through this accept path.
    return frame.isValid();
}

// Reads the bytes into the frame, which must then be valid.
void read(KnxNetIpFrame& frame, const std::vector<unsigned char>& bytes)
{
    // The decode is not wrapped in a try, so a throw ends the test with the Poco exception instead
    // of a failed expectation.
    frame.decode(bytes);
    // The hex dump of the input goes into the failure message, so a failing fixture can be
    // identified.
    EXPECT_TRUE(frame.isValid()) << toHex(bytes);
}

std::string endpointText(const Hpai& endpoint)
{
    return endpoint.getIpAddress().toString() + ":" + std::to_string(endpoint.getPort());
}

}  // namespace

TEST(KnxdAnswers, TunnelConnectResponseGivesChannelAndAddress)
{
    GenericPositiveConnectResponseFrame frame;
    read(frame, knxdAnswer("tunnel_connect_response"));
    auto& body = frame.getBody();
    EXPECT_EQ(body.getChannelId(), 1);
    EXPECT_EQ(body.getStatus(), 0);
    EXPECT_EQ(body.getDataEndpoint().getHostProtocolCode(), Hpai::Udp);
    EXPECT_EQ(endpointText(body.getDataEndpoint()), "10.201.0.2:3671");

    // The CRD stays as raw bytes in the body and is read separately. Read as a tunnelling CRD, it
    // gives the individual address 0x0002.
    TunnelingCRD crd;
    crd.decode(body.getCrd());
    EXPECT_TRUE(crd.isValid());
    EXPECT_EQ(crd.getIndividualAddress(), 0x0002);
}

TEST(KnxdAnswers, ManagementConnectResponseHasAShortCrdWithoutAddress)
{
    GenericPositiveConnectResponseFrame frame;
    read(frame, knxdAnswer("management_connect_response"));
    EXPECT_EQ(frame.getBody().getChannelId(), 2);
    EXPECT_EQ(frame.getBody().getStatus(), 0);
    // 0203 is a two-byte CRD: length 2 and connection type 3. It has no room for an individual
    // address.
    EXPECT_EQ(toHex(frame.getBody().getCrd()), "0203");

    AbstractCRD crd;
    crd.decode(frame.getBody().getCrd());
    EXPECT_TRUE(crd.isValid());
    EXPECT_EQ(crd.getConnectionType(), ConnectionBlock::DeviceManagementConnection);
    // TunnelingCRD needs the four-byte form, so the short block throws, while AbstractCRD above
    // reads it as valid.
    EXPECT_THROW(TunnelingCRD().decode(frame.getBody().getCrd()), Poco::Exception);
}

TEST(KnxdAnswers, RefusedConnectReadsOnlyAsNegativeResponse)
{
    // This fixture is eight bytes long: the six-byte header plus channel and status, with no HPAI
    // after them.
    const auto bytes = knxdAnswer("raw_tunnel_connect_response");
    GenericPositiveConnectResponseFrame positive;
    try {
        positive.decode(bytes);
        // Reaching this line would mean the positive frame read a data endpoint that the datagram
        // does not hold.
        FAIL() << "an 8-byte answer has no data endpoint";
    } catch (const Poco::Exception& error) {
        // The exception text is compared exactly, so changing the wording of the buffer error
        // breaks this test.
        EXPECT_EQ(error.message(), "Invalid Buffer");
    }

    NegativeConnectResponseFrame negative;
    read(negative, bytes);
    EXPECT_EQ(negative.getBody().getChannelId(), 0);
    EXPECT_EQ(negative.getBody().getStatus(), 0x29);
}

TEST(KnxdAnswers, ConnectionStateAndDisconnectResponses)
{
    struct Case {
        const char* fixture;
        unsigned char channelId;
        unsigned char status;
    };
    // Connection-state and disconnect responses both carry only a channel and a status. Each
    // fixture must therefore be refused by the other frame class, which leaves the header's
    // service type as the only thing telling them apart.
    for (const Case& c : {Case{"connectionstate_response", 1, 0x00},
                          Case{"connectionstate_response_unknown_channel", 1, 0x21}}) {
        ConnectionStateResponseFrame frame;
        read(frame, knxdAnswer(c.fixture));
        EXPECT_EQ(frame.getBody().getChannelId(), c.channelId) << c.fixture;
        EXPECT_EQ(frame.getBody().getStatus(), c.status) << c.fixture;
        EXPECT_FALSE(accepts<DisconnectResponseFrame>(knxdAnswer(c.fixture))) << c.fixture;
    }
    for (const Case& c : {Case{"management_disconnect_response", 2, 0x00},
                          Case{"tunnel_disconnect_response", 1, 0x00}}) {
        DisconnectResponseFrame frame;
        read(frame, knxdAnswer(c.fixture));
        EXPECT_EQ(frame.getBody().getChannelId(), c.channelId) << c.fixture;
        EXPECT_EQ(frame.getBody().getStatus(), c.status) << c.fixture;
        EXPECT_FALSE(accepts<ConnectionStateResponseFrame>(knxdAnswer(c.fixture))) << c.fixture;
    }
}

TEST(KnxdAnswers, AcknowledgesPassTheValidatorOfTheirOwnExchangeOnly)
{
    // From the accepted pairs below, the tunnelling ack carries channel 1 and sequence 0, and the
    // configuration ack carries channel 2 and sequence 0.
    const auto tunnelAck = knxdAnswer("tunneling_ack");
    const auto configurationAck = knxdAnswer("device_configuration_ack");

    EXPECT_TRUE(accepts(tunnelAck, GenericDataAckFrameValidator(1, 0)));
    EXPECT_TRUE(accepts(configurationAck, GenericDataAckFrameValidator(2, 0)));
    // The channel differs from the one expected, so the ack is refused even though its service and
    // shape match.
    EXPECT_FALSE(accepts(tunnelAck, GenericDataAckFrameValidator(2, 0)));
    // The channel matches, but sequence 1 is expected where the ack has 0.
    EXPECT_FALSE(accepts(configurationAck, GenericDataAckFrameValidator(2, 1)));

    EXPECT_TRUE(accepts<TunnelingAckFrame>(tunnelAck));
    // TunnelingAckFrame checks the service type and refuses the device-configuration ack.
    // GenericDataAckFrame takes it.
    EXPECT_FALSE(accepts<TunnelingAckFrame>(configurationAck));
    EXPECT_TRUE(accepts<DeviceConfigurationAckFrame>(configurationAck));
    EXPECT_TRUE(accepts<GenericDataAckFrame>(configurationAck));
}

TEST(KnxdAnswers, DataRequestsOfTheServerCarryTheirCemiFrame)
{
    TunnelingRequestFrame tunnel;
    read(tunnel, knxdAnswer("tunneling_request_ldata_con"));
    EXPECT_EQ(tunnel.getBody().getConnectionHeader().getChannelId(), 1);
    EXPECT_EQ(tunnel.getBody().getConnectionHeader().getSequenceCounter(), 0);
    // The cEMI bytes are kept as sent, starting with the message code 0x2e of the L_Data.con named
    // in the fixture.
    EXPECT_EQ(toHex(tunnel.getBody().getCemi()), "2e00bce000000a01010081");

    DeviceConfigurationRequestFrame configuration;
    read(configuration, knxdAnswer("device_configuration_request_mpropread_con"));
    EXPECT_EQ(configuration.getBody().getConnectionHeader().getChannelId(), 2);
    EXPECT_EQ(toHex(configuration.getBody().getCemi()), "fb00000138000100");
    // The body has the same shape as a tunnelling request but a different header service type, so
    // the tunnelling frame refuses it.
    EXPECT_FALSE(accepts<TunnelingRequestFrame>(knxdAnswer("device_configuration_request_mpropread_con")));
}

TEST(DataAckValidator, ChecksChannelAndSequenceButNotStatusOrService)
{
    struct Case {
        const char* hex;
        bool accepted;
    };
    // Every datagram is an ack for a validator expecting channel 5 and sequence 3. The body 04 05
    // 03 xx means length 4, channel 5, sequence 3, status xx. Accepted: status 00, 27 or 21,
    // service 0x0311 instead of 0x0421, and header version 0x20. Refused: sequence 4, channel 6,
    // and version 0x30.
    for (const Case& c : {Case{"06100421000a04050300", true}, Case{"06100311000a04050327", true},
                          Case{"06100421000a04050321", true}, Case{"06100421000a04050400", false},
                          Case{"06100421000a04060300", false}, Case{"06200421000a04050300", true},
                          Case{"06300421000a04050300", false}})
        EXPECT_EQ(accepts(fromHex(c.hex), GenericDataAckFrameValidator(5, 3)), c.accepted) << c.hex;
}

TEST(KnxNetIpAnswers, TotalLengthMustMatchTheDatagram)
{
    // The total length 0x000a says 10 bytes, which is exactly the size of the datagram.
    EXPECT_TRUE(accepts<TunnelingAckFrame>(fromHex("06100421000a04010000")));
    // Total length says more, or less, than the datagram holds.
    EXPECT_FALSE(accepts<TunnelingAckFrame>(fromHex("06100421000b04010000")));
    // The header states 10 bytes, but one trailing byte follows them.
    EXPECT_FALSE(accepts<TunnelingAckFrame>(fromHex("06100421000a0401000000")));
    // This datagram is 6 + 4 + 11 = 21 bytes. The header states 0x14 = 20 here and 0x16 = 22 on
    // the next line, and both are refused.
    EXPECT_FALSE(accepts<TunnelingRequestFrame>(fromHex("061004200014040100002e00bce000000a01010081")));
    EXPECT_FALSE(accepts<TunnelingRequestFrame>(fromHex("061004200016040100002e00bce000000a01010081")));
    // A total length of 0 on an eight-byte datagram.
    EXPECT_FALSE(accepts<ConnectionStateResponseFrame>(fromHex("0610020800000100")));
    // The header states 0x13 = 19 bytes, while the hex holds 20.
    EXPECT_FALSE(accepts<GenericPositiveConnectResponseFrame>(
        fromHex("061002060013010008010ac900020e5704040002")));
}

TEST(KnxNetIpAnswers, ShortAndEmptyDatagramsFailToRead)
{
    // The cases are: empty input, a bare header start, a complete header stating 8 bytes with
    // nothing after it, and a datagram one byte short of the stated 8.
    for (const char* hex : {"", "0610", "061002080008", "06100208000801"})
        EXPECT_FALSE(accepts<ConnectionStateResponseFrame>(fromHex(hex))) << hex;
}

TEST(KnxNetIpAnswers, DataRequestWithoutCemiFrame)
{
    TunnelingRequestFrame frame;
    // A total length of 10 covers only the header and the four-byte connection header. The cEMI
    // field is left empty, and the frame still reads as valid.
    read(frame, fromHex("06100420000a04010000"));
    EXPECT_TRUE(frame.getBody().getCemi().empty());
}

TEST(KnxNetIpAnswers, ServerDisconnectRequestIsRead)
{
    DisconnectRequestFrame frame;
    read(frame, fromHex("0610020900100300" "08010a0102030e57"));
    EXPECT_EQ(frame.getBody().getChannelId(), 3);
    EXPECT_EQ(endpointText(frame.getBody().getControlEndpoint()), "10.1.2.3:3671");
}

TEST(TunnelingCRD, AddressOnlyFromATunnelBlockOfFourBytes)
{
    TunnelingCRD crd;
    // 0404110a means length 4, connection type 4, and individual address 0x110a.
    crd.decode(fromHex("0404110a"));
    EXPECT_TRUE(crd.isValid());
    EXPECT_EQ(crd.getIndividualAddress(), 0x110A);

    // Each block has one field off: connection type 3, or a stated length of 5 or 3. Decode is not
    // guarded here, so all three must read without throwing and then report as invalid.
    for (const char* hex : {"0403110a", "0504110a", "0304110a"}) {
        TunnelingCRD other;
        other.decode(fromHex(hex));
        EXPECT_FALSE(other.isValid()) << hex;
    }
}
