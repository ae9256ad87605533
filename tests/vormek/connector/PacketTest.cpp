/*
 * Tests Packet's byte buffer and its metadata. They cover the description a packet writes into a
 * property collection, with the exact stored value types, and the process-wide switch that decides
 * whether protocol, connector description and timestamp exist at all. They also check how a
 * further metadata value under one of those keys wins over the setter's value until the setter
 * writes again. Further tests cover copying bytes to and from raw areas, PacketFactory,
 * TagPacket's comment description, throwException and PacketNotification. Each test that depends
 * on the switch holds a MetadataSwitch, so later tests see the switch as it was before.
 */
#include "connector/Packet.h"
#include "connector/PacketFactory.h"
#include "connector/PacketNotification.h"
#include "connector/TagPacket.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <typeinfo>

namespace vormek::connector {
namespace {

using Bytes = std::vector<unsigned char>;

// Restores the process-wide metadata switch after a test that turns it off.
class MetadataSwitch {
public:
    // The old state is read before the new one is applied, so the destructor can restore it even
    // when a fatal assertion returns from the test early.
    explicit MetadataSwitch(bool enabled) : _was(Packet::isMetadataEnabled()) { Packet::setMetadataEnabled(enabled); }
    ~MetadataSwitch() { Packet::setMetadataEnabled(_was); }

private:
    bool _was;
};

template <typename T>
T exactly(const utility::PropertyCollection& properties, const std::string& key) {
    const Poco::Dynamic::Var value = properties.getProperty(key);
    EXPECT_EQ(value.type(), typeid(T)) << key;
    return value.extract<T>();
}

TEST(PacketTest, DescribesBytesWithExactTypes) {
    Packet packet(3);
    EXPECT_EQ(packet.size(), 3u);
    utility::PropertyCollection description;
    packet.toProperties(description);
    EXPECT_EQ(exactly<Bytes>(description, "frame.data"), Bytes(3, 0));
    // The size is stored as unsigned int, and it follows the constructor's byte count (3 here).
    EXPECT_EQ(exactly<unsigned int>(description, "frame.size"), 3u);
    std::vector<std::string> keys;
    description.getKeys(keys);
    // The vector comparison also checks order, so the keys must come back sorted alphabetically.
    EXPECT_EQ(keys, (std::vector<std::string>{"frame.data", "frame.size"}));
}

TEST(PacketTest, NewPacketCarriesMetadataWhileSwitchIsOn) {
    MetadataSwitch on(true);
    // Taken before construction, so the packet's own stamp can only be equal or later; equality is
    // allowed because both reads can fall in the same clock tick.
    const Poco::Timestamp before;
    Packet packet(Bytes{0x29, 0x00});
    const utility::PropertyCollection all = packet.toPropertyCollection();
    // With the switch on, a fresh packet already has the protocol and connector keys, holding
    // empty strings, rather than lacking them.
    EXPECT_EQ(exactly<std::string>(all, "frame.protocol"), "");
    EXPECT_EQ(exactly<std::string>(all, "frame.connector_description"), "");
    EXPECT_GE(exactly<Poco::Timestamp>(all, "frame.timestamp"), before);
    EXPECT_EQ(exactly<Bytes>(all, "frame.data"), (Bytes{0x29, 0x00}));

    packet.setProtocol("KNXnet/IP");
    packet.setConnectorDescription("USB interface");
    EXPECT_EQ(packet.getProtocol(), "KNXnet/IP");
    EXPECT_EQ(packet.getConnectorDescription(), "USB interface");
    const Poco::Timestamp first = packet.getTimestamp();
    packet.updateTimestamp();
    // GE rather than GT, since the update can read the same clock tick as the constructor did.
    EXPECT_GE(packet.getTimestamp(), first);
}

TEST(PacketTest, NoMetadataWhileSwitchIsOff) {
    MetadataSwitch off(false);
    Packet packet(2);
    packet.setProtocol("KNXnet/IP");
    packet.updateTimestamp();
    std::vector<std::string> keys;
    packet.toPropertyCollection().getKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"frame.data", "frame.size"}));
    // With the switch off, the setters above leave no trace, and each getter throws
    // NotFoundException instead of returning an empty value.
    EXPECT_THROW(packet.getProtocol(), Poco::NotFoundException);
    EXPECT_THROW(packet.getConnectorDescription(), Poco::NotFoundException);
    EXPECT_THROW(packet.getTimestamp(), Poco::NotFoundException);
}

TEST(PacketTest, TimestampOfAnotherTypeIsRefused) {
    MetadataSwitch on(true);
    Packet packet;
    packet.setMetadataProperty("frame.timestamp", 5);
    // An int stored under the timestamp key is not converted; getTimestamp insists on a
    // Poco::Timestamp.
    EXPECT_THROW(packet.getTimestamp(), Poco::BadCastException);
}

// The three values every packet has and the further ones are one set of metadata: a further value
// under one of the three keys replaces it until its own writer writes again, in the readers, in
// the description and in a copy.
TEST(PacketTest, FurtherValueUnderAKeyOfItsOwnReplacesIt) {
    MetadataSwitch on(true);
    Packet packet(Bytes{0x29});
    packet.setProtocol("knx");
    packet.setMetadataProperty("frame.protocol", std::string("cEMI"));
    packet.setMetadataProperty("port.id", 3);
    EXPECT_EQ(packet.getProtocol(), "cEMI");
    const Packet copy(packet);
    // The original and its copy are checked alike, so the copy carries the overriding protocol and
    // the extra port.id.
    for (const Packet* each : {static_cast<const Packet*>(&packet), &copy}) {
        const utility::PropertyCollection all = each->toPropertyCollection();
        EXPECT_EQ(exactly<std::string>(all, "frame.protocol"), "cEMI");
        EXPECT_EQ(exactly<int>(all, "port.id"), 3);
        EXPECT_EQ(exactly<Bytes>(all, "frame.data"), (Bytes{0x29}));
    }
    // Writing through setProtocol again takes the key back, while the copy made earlier keeps
    // "cEMI", so the two packets do not share metadata.
    packet.setProtocol("knx");
    EXPECT_EQ(packet.getProtocol(), "knx");
    EXPECT_EQ(exactly<std::string>(packet.toPropertyCollection(), "frame.protocol"), "knx");
    EXPECT_EQ(copy.getProtocol(), "cEMI");
}

TEST(PacketTest, CopiesBytesInAndOut) {
    Packet packet;
    const unsigned char in[] = {1, 2, 3, 4};
    // The return value is the count of bytes taken, 4 here.
    EXPECT_EQ(packet.fromBytes(in, 4), 4u);
    EXPECT_EQ(packet.getBuffer(), (Bytes{1, 2, 3, 4}));

    unsigned char exact[4] = {};
    EXPECT_EQ(packet.toBytes(exact, 4), 4u);
    EXPECT_EQ(Bytes(exact, exact + 4), packet.getBuffer());

    unsigned char small[3] = {9, 9, 9};
    try {
        // The area holds 3 bytes but the buffer has 4, so toBytes throws before writing; the 9s
        // checked below prove nothing was copied.
        packet.toBytes(small, 3);
        FAIL() << "a too small area was accepted";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Invalid Buffer");
        EXPECT_EQ(e.code(), 0);
    }
    EXPECT_EQ(Bytes(small, small + 3), (Bytes{9, 9, 9}));

    packet.setBuffer({7});
    EXPECT_EQ(packet.size(), 1u);
}

TEST(PacketTest, FactoryMakesZeroedOrFilledPackets) {
    PacketFactory factory;
    // A null source gives a zeroed buffer of the requested size, while a size of 0 gives an empty
    // packet even with valid data.
    EXPECT_EQ(factory.createPacket(nullptr, 4)->getBuffer(), Bytes(4, 0));
    const unsigned char data[] = {0xBC, 0x11};
    EXPECT_EQ(factory.createPacket(data, 0)->size(), 0u);
    EXPECT_EQ(factory.createPacket(data, 2)->getBuffer(), (Bytes{0xBC, 0x11}));
}

TEST(PacketTest, TagPacketDescribesAsCommentOverItsMetadata) {
    MetadataSwitch on(true);
    // The text becomes qcl.telegram and the 2 becomes level. The description reports name
    // "Comment", protocol "tag" and no bytes, yet getProtocol stays empty, so these values exist
    // only in the description.
    TagPacket tag("KNX bus connected", 2);
    tag.setConnectorDescription("KNX USB Interface");
    const utility::PropertyCollection all = tag.toPropertyCollection();
    std::vector<std::string> keys;
    all.getKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"frame.connector_description", "frame.data", "frame.name",
                                              "frame.protocol", "frame.size", "frame.timestamp", "level",
                                              "qcl.telegram"}));
    EXPECT_EQ(exactly<std::string>(all, "frame.connector_description"), "KNX USB Interface");
    EXPECT_EQ(exactly<Bytes>(all, "frame.data"), Bytes());
    EXPECT_EQ(exactly<unsigned int>(all, "frame.size"), 0u);
    EXPECT_EQ(exactly<std::string>(all, "frame.name"), "Comment");
    EXPECT_EQ(exactly<std::string>(all, "frame.protocol"), "tag");
    EXPECT_EQ(exactly<std::string>(all, "qcl.telegram"), "KNX bus connected");
    EXPECT_EQ(exactly<int>(all, "level"), 2);
    // The packet's own metadata keeps the empty protocol.
    EXPECT_EQ(tag.getProtocol(), "");
}

TEST(PacketTest, ThrowExceptionCarriesTextAndCodeZero) {
    try {
        throwException("Packet conversion failed");
        FAIL() << "nothing thrown";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "Packet conversion failed");
        EXPECT_EQ(e.code(), 0);
    }
}

TEST(PacketNotificationTest, HoldsEitherAnEventOrAPacket) {
    // Built from an event number, the notification has direction 0 and no packet. Built from a
    // packet with Packet::Sent, it has direction 1 and event 0.
    const auto event = std::make_shared<PacketNotification>(12u);
    EXPECT_TRUE(event->isEvent());
    EXPECT_EQ(event->getEvent(), 12u);
    EXPECT_EQ(event->getDirection(), 0);
    EXPECT_FALSE(event->getPacket());

    const auto packet = std::make_shared<Packet>(1);
    const auto sent = std::make_shared<PacketNotification>(packet, Packet::Sent);
    EXPECT_FALSE(sent->isEvent());
    EXPECT_EQ(sent->getEvent(), 0u);
    EXPECT_EQ(sent->getDirection(), 1);
    EXPECT_EQ(sent->getPacket(), packet);
}

}  // namespace
}  // namespace vormek::connector
