// KNXnet/IP structures: connection header, HPAI, DIBs with their entries, SRPs.
#include "FrameTestSupport.h"

#include "frame/FrameException.h"
#include "frame/knxnetip/ConnectionHeader.h"
#include "frame/knxnetip/DeviceInformationDIB.h"
#include "frame/knxnetip/ExtendedDeviceInformationDIB.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/SRP.h"
#include "frame/knxnetip/SupportedServicesDIB.h"
#include "frame/knxnetip/TunnellingInformationDIB.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vormek::frame;
using namespace vormek::frame::knxnetip;
using talvo::test::fromHex;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

// A default connection header is four bytes with the structure length 4 in front and channel and
// sequence at 0.
TEST(ConnectionHeader, FieldsAndDescription) {
    ConnectionHeader header;
    EXPECT_EQ(header.getBytes(), fromHex("04 00 00 00"));
    header.setCommunicationChannelId(7);
    header.setSequenceCounter(9);
    EXPECT_EQ(header.getCommunicationChannelId(), 7);
    EXPECT_EQ(header.getSequenceCounter(), 9);

    Bytes three(3, 4);
    // A 3-byte buffer is one short of the header's 4 bytes.
    EXPECT_THROW(ConnectionHeader(three.data(), 3, true), BufferTooSmallException);

    PropertyCollection properties;
    header.toProperties(properties);
    std::vector<std::string> keys;
    // The keys are expected in alphabetical order, with the frame.* keys shared with other
    // structures mixed in.
    properties.getKeys(keys);
    EXPECT_EQ(keys, std::vector<std::string>({"communication_channel_id", "frame.data", "frame.name",
                                              "frame.protocol", "frame.size", "sequence_counter",
                                              "structure_length"}));
    EXPECT_EQ(properties.getProperty("sequence_counter").extract<unsigned char>(), 9);
}

// A default HPAI is 8 bytes with only the structure length set. The setters fill the code, the
// big-endian address and port 3671 as 0E 57.
TEST(Hpai, BuildsAndDescribes) {
    Hpai hpai;
    EXPECT_EQ(hpai.getBytes(), Bytes({8, 0, 0, 0, 0, 0, 0, 0}));
    hpai.setHostProtocolCode(1);
    hpai.setIpAddress(0xC0A8010A);
    hpai.setPort(3671);
    EXPECT_EQ(hpai.getBytes(), fromHex("08 01 C0 A8 01 0A 0E 57"));

    PropertyCollection properties;
    hpai.toProperties(properties);
    EXPECT_EQ(properties.getStringProperty("frame.name"), "Hpai");
    EXPECT_EQ(properties.getProperty("structure_length").extract<unsigned char>(), 8);
    EXPECT_EQ(properties.getProperty("host_protocol_code").extract<unsigned char>(), 1);
    EXPECT_EQ(properties.getProperty("ip_address").extract<unsigned int>(), 0xC0A8010Au);
    EXPECT_EQ(properties.getProperty("port_number").extract<unsigned short>(), 3671);
}

// 53 bytes are refused. The DIB needs its full 54, which is why the field bytes and name below are
// zero-padded to that size.
TEST(DeviceInformationDIB, FieldsAndDescription) {
    Bytes bytes(53, 0);
    EXPECT_THROW(DeviceInformationDIB(bytes.data(), bytes.size(), true), BufferTooSmallException);
    bytes = fromHex("36 01 02 01 11 05 00 07 00 C5 01 02 03 04 E0 00 17 0C 00 11 22 33 44 55");
    // The name fills part of the name field, and padding to 54 bytes ends it with zeros.
    const std::string name = "KNX IP";
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.resize(54, 0);
    const DeviceInformationDIB dib(bytes.data(), bytes.size(), true);
    EXPECT_EQ(dib.getKnxMedium(), 2);
    EXPECT_EQ(dib.getDeviceStatus(), 1);
    EXPECT_EQ(dib.getIndividualAddress(), 0x1105);
    EXPECT_EQ(dib.getProjectInstallationId(), 7);
    EXPECT_EQ(dib.getSerialNumber(), fromHex("00 C5 01 02 03 04"));
    EXPECT_EQ(dib.getRoutingMulticastAddress(), 0xE000170Cu);
    EXPECT_EQ(dib.getMacAddress(), fromHex("00 11 22 33 44 55"));
    EXPECT_EQ(dib.getFriendlyName(), "KNX IP");

    PropertyCollection properties;
    dib.toProperties(properties);
    EXPECT_EQ(properties.getStringProperty("frame.name"), "DeviceInformationDIB");
    // description_data is everything after the length and type bytes: 54 - 2 = 52.
    EXPECT_EQ(properties.getProperty("description_data").extract<Bytes>().size(), 52u);
    EXPECT_EQ(properties.getProperty("medium").extract<unsigned char>(), 2);
    EXPECT_EQ(properties.getProperty("individual_address").extract<unsigned short>(), 0x1105);
    EXPECT_EQ(properties.getProperty("serial_number").extract<Bytes>(), fromHex("00 C5 01 02 03 04"));
    EXPECT_EQ(properties.getProperty("routing_multicast_address").extract<unsigned int>(), 0xE000170Cu);
    EXPECT_EQ(properties.getProperty("mac").extract<Bytes>(), fromHex("00 11 22 33 44 55"));
    EXPECT_EQ(properties.getStringProperty("device_friendly_name"), "KNX IP");
}

// The DIB views the vector, so changing bytes[0] changes how much data it reports. A length of 1
// is below the 2-byte head, 3 yields one byte (0xAA), and 4 overruns the 3 bytes present, so the
// first and last read as "---".
TEST(DIB, DescriptionDataFollowsTheLengthByte) {
    Bytes bytes = fromHex("01 05 AA");
    DIB dib(bytes.data(), bytes.size(), true);
    PropertyCollection properties;
    dib.toProperties(properties);
    EXPECT_EQ(properties.getProperty("structure_length").extract<unsigned char>(), 1);
    EXPECT_EQ(properties.getProperty("description_type_code").extract<unsigned char>(), 5);
    EXPECT_EQ(properties.getStringProperty("description_data"), "---");

    bytes[0] = 3;
    PropertyCollection valid;
    dib.toProperties(valid);
    EXPECT_EQ(valid.getProperty("description_data").extract<Bytes>(), Bytes({0xAA}));
    bytes[0] = 4;
    PropertyCollection overrun;
    dib.toProperties(overrun);
    EXPECT_EQ(overrun.getStringProperty("description_data"), "---");
}

// Entries are 2 bytes after the 2-byte head. A length of 8 gives (8 - 2) / 2 = 3 families, and 7
// gives 2 whole ones with the odd byte dropped.
TEST(SupportedServicesDIB, ListsWholeEntries) {
    Bytes bytes = fromHex("08 02 02 01 03 02 04 01");
    const SupportedServicesDIB dib(bytes.data(), bytes.size(), true);
    auto families = dib.getServiceFamilies();
    ASSERT_EQ(families.size(), 3u);
    EXPECT_EQ(families[1].getId(), 3);
    EXPECT_EQ(families[1].getVersion(), 2);
    EXPECT_EQ(families[2].getId(), 4);

    bytes[0] = 7;
    families = dib.getServiceFamilies();
    ASSERT_EQ(families.size(), 2u);
    EXPECT_EQ(families[0].getId(), 2);
    EXPECT_EQ(families[1].getVersion(), 2);

    // A length of 1 is below the head and 9 is beyond the 8 bytes, so both throw instead of
    // yielding a count.
    for (unsigned char length : {1, 9}) {
        bytes[0] = length;
        EXPECT_THROW(dib.getServiceFamilies(), OutOfBoundsException) << int(length);
    }

    PropertyCollection properties;
    families[0].toProperties(properties);
    EXPECT_EQ(properties.getStringProperty("frame.name"), "ServiceFamily");
    EXPECT_EQ(properties.getProperty("id").extract<unsigned char>(), 2);
    EXPECT_EQ(properties.getProperty("version").extract<unsigned char>(), 1);
}

TEST(TunnellingInformationDIB, ListsSlots) {
    // The 4-byte head holds the APDU length 0x00F8 = 248. Each slot is 4 bytes, address then
    // status, so a length of 12 gives (12 - 4) / 4 = 2 slots.
    Bytes bytes = fromHex("0C 07 00 F8 11 01 00 05 11 02 00 04");
    const TunnellingInformationDIB dib(bytes.data(), bytes.size(), true);
    EXPECT_EQ(dib.getMaximalApduLength(), 248);
    const auto slots = dib.getTunnellingSlots();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].getIndividualAddress(), 0x1101);
    EXPECT_EQ(slots[0].getStatus(), 5);
    EXPECT_EQ(slots[1].getIndividualAddress(), 0x1102);
    EXPECT_EQ(slots[1].getStatus(), 4);

    bytes[0] = 0x0B;  // a remainder of 3 bytes is ignored
    EXPECT_EQ(dib.getTunnellingSlots().size(), 1u);
    // A length of 3 is smaller than the 4-byte head, so listing throws.
    bytes[0] = 3;
    EXPECT_THROW(dib.getTunnellingSlots(), OutOfBoundsException);

    PropertyCollection properties;
    slots[1].toProperties(properties);
    EXPECT_EQ(properties.getProperty("individual_address").extract<unsigned short>(), 0x1102);
    EXPECT_EQ(properties.getProperty("status").extract<unsigned short>(), 4);
}

// init writes only the length and type code, here both 8, leaving the 0xFF bytes after them
// untouched.
TEST(DIB, InitWritesTheTypeConstants) {
    Bytes bytes(8, 0xFF);
    ExtendedDeviceInformationDIB extended(bytes.data(), bytes.size(), true);
    extended.init();
    EXPECT_EQ(bytes[0], 8);
    EXPECT_EQ(bytes[1], 8);
    // The copied bytes set medium status 5, local APDU length 0x00F8 = 248 and descriptor 0x07B0,
    // which the getters read big-endian.
    const Bytes fields = fromHex("08 08 05 00 00 F8 07 B0");
    std::copy(fields.begin(), fields.end(), bytes.begin());
    EXPECT_EQ(extended.getMediumStatus(), 5);
    EXPECT_EQ(extended.getMaximalLocalApduLength(), 248);
    EXPECT_EQ(extended.getDeviceDescriptorType0(), 0x07B0);

    PropertyCollection properties;
    extended.toProperties(properties);
    EXPECT_EQ(properties.getStringProperty("frame.name"), "ExtendedDeviceInformationDIB");
    EXPECT_EQ(properties.getProperty("device_descriptor_type0").extract<unsigned short>(), 0x07B0);
    EXPECT_EQ(properties.getProperty("maximal_local_apdu_length").extract<unsigned short>(), 248);

    // The tunnelling DIB's init writes length 4 and type 7 and leaves the APDU length zero.
    Bytes tunnelling(4, 0);
    TunnellingInformationDIB(tunnelling.data(), tunnelling.size(), true).init();
    EXPECT_EQ(tunnelling, fromHex("04 07 00 00"));
}

// A request SRP is a length byte, type code 4, then one byte per requested type, so the length is
// 2 plus the count. 253 types give 255, the largest a byte holds, and 254 would need 256, so the
// constructor throws.
TEST(SRP, RequestSrpListsTheTypes) {
    EXPECT_EQ(SRP().getBytes(), fromHex("02 00"));
    EXPECT_EQ(RequestSRP({1, 2, 8}).getBytes(), fromHex("05 04 01 02 08"));
    EXPECT_EQ(RequestSRP({}).getBytes(), fromHex("02 04"));
    EXPECT_EQ(RequestSRP(Bytes(253, 1)).getByte(0), 255);
    EXPECT_THROW(RequestSRP(Bytes(254, 1)), OutOfBoundsException);

    PropertyCollection properties;
    // type_data holds only the listed types, without the length and type bytes.
    RequestSRP({6, 7}).toProperties(properties);
    EXPECT_EQ(properties.getStringProperty("frame.name"), "SRP");
    EXPECT_EQ(properties.getProperty("type_code").extract<unsigned char>(), 4);
    EXPECT_EQ(properties.getProperty("type_data").extract<Bytes>(), Bytes({6, 7}));
}
