// Protocol ids, detection and the description dispatch over the whole recorded-frame corpus, and
// the access packets that describe themselves through it.
#include "access/core/AccessPacket.h"
#include "describe/FrameDescription.h"
#include "frame/FrameException.h"
#include "support/ProtocolCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

namespace {

// Describes the bytes under a protocol given by name. The overload below takes the numeric id, and
// the corpus test requires both to render the same text.
PropertyCollection describe(const Bytes& bytes, const std::string& protocol) {
    PropertyCollection properties;
    toProperties(properties, bytes.data(), bytes.size(), protocol);
    return properties;
}

PropertyCollection describe(const Bytes& bytes, ProtocolId protocol) {
    PropertyCollection properties;
    toProperties(properties, bytes.data(), bytes.size(), protocol);
    return properties;
}

// An absent key reads as "<missing>", so checks fail with a value instead of throwing.
std::string textOf(const PropertyCollection& properties, const std::string& key) {
    return properties.getProperty(key, std::string("<missing>")).toString();
}

std::vector<std::string> keysOf(const PropertyCollection& properties) {
    std::vector<std::string> keys;
    properties.getKeys(keys);
    return keys;
}

// The only two keys written for bytes that are not decoded, in the order getKeys returns them.
const std::vector<std::string> BytesOnly{"frame.data", "frame.size"};

// Names match exactly: "KNX" is not "knx", and names that are not registered, the empty one
// included, give 0.
TEST(ProtocolId, NamesMapToTheirFixedNumbers) {
    const std::pair<std::string, int> names[] = {
        {"knx", 1},      {"KNXnet/IP", 2}, {"usb", 3},           {"stack_rpc", 4},
        {"kivo.tcp", 5}, {"kivo", 6},      {"ft12", 7},          {"Yt KIVOnet/IP", 8},
        {"kivo.host_security", 9},         {"usb_feature", 0},   {"KNX", 0},
        {"", 0},         {"kivosecurity", 0}};
    for (const auto& [name, id] : names)
        EXPECT_EQ(getProtocolId(name), id) << name;
}

// Each row gives bytes and the id detectProtocol must return. 0 means nothing was recognised, as
// for an empty buffer.
TEST(ProtocolId, DetectionOrderAndEdges) {
    Bytes hid(64, 0x00);
    hid[0] = 0x01;
    hid[1] = 0x13;
    hid[2] = 0x08;
    const std::pair<Bytes, int> frames[] = {
        {{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x0A, 0x02, 0x01, 0x00, 0x81}, 1},
        {{0x06, 0x10, 0x02, 0x0A, 0x00, 0x08, 0x01, 0x00}, 2},
        {hid, 3},
        {{0x59, 0x74, 0x52, 0x63, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, 4},
        {{0x06, 0x20, 0xF0, 0x80, 0x00, 0x10, 0x04, 0, 0, 0, 0xF0, 0x01, 0x00, 0x00, 0x00, 0x00}, 5},
        // A frame size below the byte count still is TCP framing, but the embedded request then is
        // too long for its exact length.
        {{0x06, 0x20, 0xF0, 0x80, 0x00, 0x08, 0x04, 0, 0, 0, 0xF0, 0x85, 0x00, 0x00, 0x00, 0x00}, 5},
        {{0xF0, 0x01, 0x00, 0x01, 0x00, 0x05}, 6},
        {{0xE5}, 7},
        {{0x68, 0x03, 0x03, 0x68, 0x73, 0x01, 0x74, 0x16}, 7},
        {{0xE6}, 0},
        {{}, 0},
        {{0x06, 0x20, 0x02, 0x01, 0x00, 0x08, 0x01, 0x00}, 0},
        {{0xC1, 0x05}, 0},
    };
    // The byte count is streamed on failure, since the rows have no names of their own.
    for (const auto& [bytes, id] : frames)
        EXPECT_EQ(detectProtocol(bytes.data(), bytes.size()), id) << bytes.size();
}

// For each recorded frame, describing by name and by id must agree. Apart from the cases skipped
// below, the frame must also be detected from its bytes and described the same way with an empty
// protocol name.
TEST(FrameDescription, EveryCorpusFrameByNameByIdAndByItsBytes) {
    for (const talvo::test::ProtocolFrame& frame : talvo::test::readProtocolCorpus(talvo::test::sourcePath(""))) {
        SCOPED_TRACE(frame.name);
        const ProtocolId id = getProtocolId(frame.protocol);
        // ASSERT ends the whole test at the first corpus frame whose protocol name is unknown.
        ASSERT_NE(id, UnknownProtocol);
        const PropertyCollection named = describe(frame.bytes, frame.protocol);
        EXPECT_NE(textOf(named, "frame.name"), "<missing>");
        EXPECT_EQ(describe(frame.bytes, id).toString(), named.toString());
        // Recorded without a name, a frame is found by its bytes; protocols 8 and 9 have no
        // recogniser, and the cEMI form of an object-server frame shows as one.
        if (id == KivoKnxNetIpProtocolId || id == KivoHostSecurityProtocolId)
            continue;
        const ProtocolId detected = detectProtocol(frame.bytes.data(), frame.bytes.size());
        // A frame recorded as KNX that describes itself as object-server is detected as
        // object-server, not KNX.
        if (textOf(named, "frame.protocol") == "kivo" && id == KnxProtocolId) {
            EXPECT_EQ(detected, KivoProtocolId);
            continue;
        }
        // Host-security frames recorded under another protocol are not checked by detection.
        if (textOf(named, "frame.protocol") == "kivo.host_security")
            continue;
        // A fixed-length FT1.2 frame (10 .. 16) also reads as a cEMI L_Raw.req, which is tested first.
        if (frame.name == "ft12_fixed") {
            EXPECT_EQ(detected, KnxProtocolId);
            continue;
        }
        EXPECT_EQ(detected, id);
        // An empty protocol name leaves the choice to detection, which must give the same
        // description as the recorded name.
        EXPECT_EQ(describe(frame.bytes, "").toString(), named.toString());
    }
}

// An unknown protocol name falls back to detection, which here finds an object-server request.
TEST(FrameDescription, ObjectServerFramesUnderTheirFramings) {
    const Bytes request{0xF0, 0x01, 0x00, 0x01, 0x00, 0x05};
    const PropertyCollection unnamed = describe(request, "recorded elsewhere");
    EXPECT_EQ(textOf(unnamed, "frame.name"), "GetServerItem.req");
    EXPECT_EQ(textOf(unnamed, "frame.protocol"), "kivo");

    const Bytes tcp{0x06, 0x20, 0xF0, 0x80, 0x00, 0x10, 0x04, 0, 0, 0, 0xF0, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(textOf(describe(tcp, "kivo.tcp"), "frame.protocol"), "kivo.tcp");
    // A known name is never second-guessed: under "kivo" the same bytes are no object-server frame.
    const PropertyCollection asKivo = describe(tcp, "kivo");
    EXPECT_EQ(textOf(asKivo, "frame.name"), "Unknown Kivo Service");
    EXPECT_EQ(textOf(asKivo, "frame.protocol"), "kivo");

    // Under "knx", the same request is handed on to object-server decoding, so both protocol and
    // name come from there.
    const PropertyCollection cemiKivo = describe(request, "knx");
    EXPECT_EQ(textOf(cemiKivo, "frame.protocol"), "kivo");
    EXPECT_EQ(textOf(cemiKivo, "frame.name"), "GetServerItem.req");

    // A single 0xF0 byte stays KNX and shows its message code. Two bytes already switch to
    // object-server and then throw.
    PropertyCollection oneByte = describe(Bytes{0xF0}, "knx");
    EXPECT_EQ(textOf(oneByte, "frame.protocol"), "knx");
    EXPECT_EQ(oneByte.getProperty("message_code").convert<int>(), 0xF0);

    PropertyCollection twoBytes;
    const Bytes shortKivo{0xF0, 0x01};
    // The throw comes after frame.protocol has been written, so the collection keeps the partial
    // description.
    EXPECT_THROW(toProperties(twoBytes, shortKivo.data(), shortKivo.size(), "knx"), BufferTooSmallException);
    EXPECT_EQ(textOf(twoBytes, "frame.protocol"), "kivo");
}

// Under "knx", bytes led by 0xC1 or 0xC0 are described as host-security frames, with the raw data
// kept.
TEST(FrameDescription, HostSecurityHandOffs) {
    const PropertyCollection cemi = describe(Bytes{0xC1, 0x00}, "knx");
    EXPECT_EQ(textOf(cemi, "frame.protocol"), "kivo.host_security");
    EXPECT_EQ(textOf(cemi, "frame.name"), "KivoSecureFailure");
    EXPECT_EQ(cemi.getProperty("failure_code").convert<int>(), 0);
    EXPECT_TRUE(cemi.hasProperty("frame.data"));

    const Bytes wrapper{0xC0, 0, 0, 0, 0, 0, 1, 0xAA, 1, 2, 3, 4};
    const PropertyCollection wrapped = describe(wrapper, "knx");
    EXPECT_EQ(textOf(wrapped, "frame.name"), "KivoSecureWrapper");
    EXPECT_EQ(textOf(wrapped, "frame.protocol"), "kivo.host_security");

    // Under its own name, host-security input that yields no frame gives only the bytes keys, with
    // no exception. That covers an unlisted leading byte, a lone 0xC0 and empty input.
    EXPECT_EQ(keysOf(describe(Bytes{0xC2, 0x01, 0x02}, "kivo.host_security")), BytesOnly);
    EXPECT_EQ(keysOf(describe(Bytes{0xC0}, "kivo.host_security")), BytesOnly);
    EXPECT_EQ(keysOf(describe(Bytes{}, "kivo.host_security")), BytesOnly);
}

// Unknown ids and names give the bytes keys. A two-byte FT1.2 input gives no keys at all, without
// throwing.
TEST(FrameDescription, BytesOnlyAndFailures) {
    const Bytes bytes{0x01, 0x02, 0x03};
    EXPECT_EQ(keysOf(describe(bytes, ProtocolId(10))), BytesOnly);
    EXPECT_EQ(keysOf(describe(bytes, ProtocolId(-1))), BytesOnly);
    EXPECT_EQ(keysOf(describe(bytes, "no such protocol")), BytesOnly);
    EXPECT_TRUE(keysOf(describe(Bytes{0x10, 0x40}, "ft12")).empty());

    PropertyCollection empty;
    // A null buffer under "knx" throws before anything is written.
    EXPECT_THROW(toProperties(empty, nullptr, 0, "knx"), OutOfBoundsException);
    EXPECT_TRUE(keysOf(empty).empty());
    PropertyCollection rpc;
    EXPECT_THROW(toProperties(rpc, bytes.data(), bytes.size(), "stack_rpc"), BufferTooSmallException);
    PropertyCollection kivo;
    EXPECT_THROW(toProperties(kivo, bytes.data(), bytes.size(), "kivo"), BufferTooSmallException);
    PropertyCollection usb;
    EXPECT_THROW(toProperties(usb, bytes.data(), bytes.size(), "usb"), BufferTooSmallException);

    // Named "KNXnet/IP", this header is refused with an exception. Named "Yt KIVOnet/IP", the same
    // bytes are still described, with frame.protocol reading "KNXnet/IP".
    const Bytes version2{0x06, 0x20, 0x02, 0x01, 0x00, 0x0E, 0x08, 0x01, 0x0A, 0xC9, 0x00, 0x02, 0x0E, 0x57};
    PropertyCollection refused;
    EXPECT_THROW(toProperties(refused, version2.data(), version2.size(), "KNXnet/IP"), Poco::Exception);
    EXPECT_EQ(textOf(describe(version2, "Yt KIVOnet/IP"), "frame.protocol"), "KNXnet/IP");
}

// Access packets fill a collection through the same dispatch. A KNX packet's APDU lands under the
// "apdu." prefix.
TEST(FrameDescription, AccessPacketsDescribeThroughIt) {
    using namespace vormek::access;
    PropertyCollection indication;
    KnxPacket(Bytes{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x0A, 0x02, 0x02, 0x00, 0x40, 0x2A}).toProperties(indication);
    EXPECT_EQ(textOf(indication, "apdu.frame.name"), "GroupValueResponse");
    EXPECT_TRUE(indication.hasProperty("apdu.apci"));

    PropertyCollection datagram;
    KnxNetIpPacket(Bytes{0x06, 0x10, 0x02, 0x0A, 0x00, 0x08, 0x01, 0x00}).toProperties(datagram);
    EXPECT_EQ(textOf(datagram, "frame.name"), "DisconnectResponse");
    EXPECT_EQ(textOf(datagram, "frame.protocol"), "KNXnet/IP");

    // A packet that does not describe keeps its bytes.
    PropertyCollection broken;
    // Two bytes cannot be described, yet toProperties does not throw here, and frame.size reads 2.
    KnxNetIpPacket(Bytes{0x06, 0x10}).toProperties(broken);
    EXPECT_EQ(broken.getProperty("frame.size").convert<int>(), 2);
}

}  // namespace
