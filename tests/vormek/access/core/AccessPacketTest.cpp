// The access packet classes, their conversions, description and the checked reads.
#include "access/core/AccessPacket.h"
#include "access/core/CheckedRead.h"
#include "access/core/LayerText.h"
#include "frame/FrameKeys.h"
#include "knx/Telegrams.h"

#include <gtest/gtest.h>

using namespace vormek::access;
using vormek::connector::Packet;
using vormek::connector::PacketPtr;
using vormek::utility::PropertyCollection;

namespace {

// Switches packet metadata for one test and restores the previous state.
class MetadataSwitch
{
public:
    explicit MetadataSwitch(bool on)
        : _was(Packet::isMetadataEnabled())
    {
        Packet::setMetadataEnabled(on);
    }
    ~MetadataSwitch() { Packet::setMetadataEnabled(_was); }

private:
    bool _was;
};

// Installs a frame describer for one test.
class DescriberScope
{
public:
    explicit DescriberScope(AccessPacket::FrameDescriber describer) { AccessPacket::setFrameDescriber(describer); }
    ~DescriberScope() { AccessPacket::setFrameDescriber(nullptr); }
};

// The protocols a recording describer was called with; it refuses KNXnet/IP frames.
std::vector<std::string> describedProtocols;

void recordingDescriber(PropertyCollection& target, const unsigned char*, std::size_t, const std::string& protocol)
{
    describedProtocols.push_back(protocol);
    target.setProperty("described", true);
    if (protocol == "KNXnet/IP")
        throw Poco::DataFormatException("malformed frame");
}

// The default constructor gives a 128-byte zeroed buffer, and the explicitly typed
// `std::size_t{0}` selects the sized constructor, which gives an empty one. The protocol name is
// read from packet metadata, so it is only available while metadata is enabled.
TEST(AccessPacket, KnxPacketSizesAndProtocolName)
{
    {
        // This switch is scoped to the inner block, so its destructor restores the earlier setting
        // before the outer switch turns metadata off.
        MetadataSwitch on(true);
        EXPECT_EQ(KnxPacket().getBuffer(), std::vector<unsigned char>(128, 0));
        EXPECT_TRUE(KnxPacket(std::size_t{0}).getBuffer().empty());
        EXPECT_EQ(KnxPacket().getProtocol(), "knx");
        EXPECT_EQ(KnxPacket(std::size_t{0}).getProtocol(), "knx");
        EXPECT_EQ(KnxNetIpPacket({0x06, 0x10}).getProtocol(), "KNXnet/IP");
    }
    MetadataSwitch off(false);
    // With metadata off, no protocol entry exists, and `getProtocol` throws instead of returning
    // an empty name.
    EXPECT_THROW(KnxPacket().getProtocol(), Poco::NotFoundException);
}

// A packet built from a telegram holds exactly the telegram's own encoding: the same bytes, with
// nothing added before or after.
TEST(AccessPacket, FromTelegramHoldsExactlyItsBytes)
{
    vormek::knx::cemi::L_Data_Con confirmation;
    confirmation.setDefaults();
    confirmation.setDestinationAddress(0x0A01);
    KnxPacket packet(confirmation);
    std::vector<unsigned char> expected;
    confirmation.encode(expected);
    EXPECT_EQ(packet.getBuffer(), expected);
    EXPECT_EQ(packet.getBuffer().front(), 0x2E);
}

// Conversions hand back the same object or nothing. When the flag is false they refuse with a null
// pointer. When it is true they throw a `Poco::Exception` with code 0 and the message "Packet
// conversion failed".
TEST(AccessPacket, ConversionsKeepTheObjectOrRefuse)
{
    const PacketPtr knxNetIp = std::make_shared<KnxNetIpPacket>(std::vector<unsigned char>{0x06});
    EXPECT_EQ(toKnxPacket(knxNetIp, false), nullptr);
    try {
        toKnxPacket(knxNetIp, true);
        FAIL() << "a KNXnet/IP packet is no KNX packet";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Packet conversion failed");
        EXPECT_EQ(e.code(), 0);
    }
    const auto transport = toTransportPacket(knxNetIp, true);
    EXPECT_EQ(transport.get(), knxNetIp.get());
    // Two owners, `knxNetIp` and `transport`, show that the conversion shares the original object
    // rather than copying it.
    EXPECT_EQ(knxNetIp.use_count(), 2);

    const PacketPtr knx = std::make_shared<KnxPacket>();
    EXPECT_EQ(toKnxPacket(knx, false).get(), knx.get());
    EXPECT_EQ(toTransportPacket(knx, false), nullptr);
    // A null input is refused like a packet of the wrong class: null when the flag is false, an
    // exception when it is true.
    EXPECT_EQ(toKnxPacket(nullptr, false), nullptr);
    EXPECT_THROW(toTransportPacket(nullptr, true), Poco::Exception);
}

// Description is delegated to the installed describer. When the describer throws, the packet still
// writes its raw bytes, and a plain `AccessPacket` never reaches the describer at all.
TEST(AccessPacket, DescriptionFallsBackToTheBytes)
{
    describedProtocols.clear();
    // The scope object resets the describer to `nullptr` when the test ends, so later tests see
    // none installed.
    DescriberScope scope(recordingDescriber);

    PropertyCollection knx;
    KnxPacket(std::vector<unsigned char>{0x29, 0x00}).toProperties(knx);
    EXPECT_TRUE(knx.hasProperty("described"));

    PropertyCollection malformed;
    // The recording describer throws for KNXnet/IP, yet the collection still gets frame.size 1
    // from the one raw byte.
    KnxNetIpPacket({0x06}).toProperties(malformed);
    EXPECT_EQ(malformed.getProperty(vormek::frame::keys::FrameSize).convert<unsigned int>(), 1u);

    PropertyCollection empty;
    AccessPacket().toProperties(empty);
    std::vector<std::string> keys;
    empty.getKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"frame.data", "frame.size"}));
    // Only two calls were recorded, so the plain `AccessPacket` was described from its bytes
    // alone.
    EXPECT_EQ(describedProtocols, (std::vector<std::string>{"knx", "KNXnet/IP"}));

    // With metadata off the packet has no protocol, so the describer is skipped and the recorded
    // count stays at 2.
    MetadataSwitch off(false);
    PropertyCollection anonymous;
    KnxPacket(std::vector<unsigned char>{0x29}).toProperties(anonymous);
    keys.clear();
    anonymous.getKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"frame.data", "frame.size"}));
    EXPECT_EQ(describedProtocols.size(), 2u);
}

// `readByteChecked(pointer, size, index)` accepts indices 0 to size-1. For example, index 3 of 4
// bytes gives the value 4, while index 4, or any index into size 0, throws.
TEST(AccessPacket, CheckedReads)
{
    const std::vector<unsigned char> data{1, 2, 3, 4};
    EXPECT_EQ(readByteChecked(data.data(), 4, 3), 4);
    EXPECT_THROW(readByteChecked(data.data(), 4, 4), Poco::Exception);
    EXPECT_THROW(readByteChecked(data.data(), 0, 0), Poco::Exception);
    EXPECT_EQ(readByteAt(data, 0), 1);
    try {
        // An empty vector fails with code 0 and the message "Buffer Overrun", the same way as an
        // index past the end.
        readByteAt({}, 0);
        FAIL() << "an empty vector has no byte";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Buffer Overrun");
        EXPECT_EQ(e.code(), 0);
    }
}

TEST(AccessPacket, LayerTexts)
{
    // Each single-bit value has its own text. Combined bits such as 3, and also 0, fall back to
    // "Unknown" rather than being joined.
    const std::vector<std::pair<unsigned int, std::string>> cases{
        {1, "Link Layer"}, {2, "Busmon"}, {4, "Raw"}, {8, "Transport Layer"}, {16, "Application Layer"},
        {32, "Transport Layer Local"}, {0x8000, "None"}, {0x1000000, "Brannholt KIVO"}, {3, "Unknown"}, {0, "Unknown"}};
    for (const auto& [layer, text] : cases)
        EXPECT_EQ(layerToString(layer), text) << layer;
}

// A receiver scripted per call: an empty pointer, a packet of another class, or a KNX packet.
struct ScriptedReceiver {
    std::function<PacketPtr(int)> answer;
    int calls = 0;
    // The call count is raised before `answer` is invoked, so the first answer sees 1. The timeout
    // argument is ignored, so any time limit has to be kept by the caller.
    PacketPtr receive(unsigned int) { return answer(++calls); }
};

// The wait skips a null result and a packet of another class, and returns the third answer. If no
// KNX packet ever arrives, it throws `TimeoutException` once the budget of 20 is spent.
TEST(AccessPacket, WaitForMatchingKnxPacketSkipsOtherPackets)
{
    const PacketPtr knx = std::make_shared<KnxPacket>(std::vector<unsigned char>{0x2E});
    ScriptedReceiver receiver{[&](int call) -> PacketPtr {
        if (call == 1)
            return nullptr;
        if (call == 2)
            return std::make_shared<KnxNetIpPacket>(std::vector<unsigned char>{0x06});
        return knx;
    }};
    EXPECT_EQ(waitForMatchingKnxPacket(receiver, 5000).get(), knx.get());
    EXPECT_EQ(receiver.calls, 3);

    ScriptedReceiver others{[](int) -> PacketPtr { return std::make_shared<TransportPacket>(); }};
    EXPECT_THROW(waitForMatchingKnxPacket(others, 20), Poco::TimeoutException);
}

}  // namespace
