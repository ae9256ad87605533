// The system network parameter frames: the reading the routing port relies on, init and the
// description keys of the three classes.
#include "frame/FrameException.h"
#include "frame/knx/SystemNetworkParameter.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

// Bytes 2–3 give the object type, and the upper 12 bits of bytes 4–5 give the property id: 0x00B0
// >> 4 = 11. Every byte from index 6 on is the test info.
TEST(SystemNetworkParameter, ReadOfTheSerialNumberQuery) {
    const Bytes bytes = hex("01 C8 00 00 00 B0 01");
    const SystemNetworkParameterRead read(bytes.data(), bytes.size(), false);
    EXPECT_EQ(read.getObjectType(), 0);
    EXPECT_EQ(read.getPropertyId(), 11);
    EXPECT_EQ(read.getTestInfo().getBytes(), hex("01"));

    // The low nibble of byte 5 is ignored, so 0x00BF still gives 11.
    const Bytes reservedSet = hex("01 C8 00 00 00 BF 01");
    EXPECT_EQ(SystemNetworkParameterRead(reservedSet.data(), reservedSet.size(), true).getPropertyId(), 11);
}

// Six bytes are the minimum. With exactly six, the test info is empty and its description key is
// still written, as empty bytes.
TEST(SystemNetworkParameter, MinimumIsSixBytes) {
    const Bytes six = hex("01 C8 00 00 00 B0");
    EXPECT_EQ(codeThrownBy([&] { SystemNetworkParameterRead(six.data(), 5, true); }), BufferTooSmallCode);
    const SystemNetworkParameterRead read(six.data(), six.size(), true);
    EXPECT_EQ(read.getTestInfo().getSize(), 0u);
    EXPECT_EQ(valueOf<Bytes>(describe(read), "test_info"), Bytes());
}

// One buffer is read through all three classes. apci is the low 10 bits of bytes 0–1 (0xFDC8 &
// 0x3FF = 0x1C8), object_type is 0x000B, and pid is 0x019A >> 4 = 0x19. The response names its
// tail "test_info_response" instead of "test_info".
TEST(SystemNetworkParameter, DescriptionOfEachClass) {
    const Bytes bytes = hex("FD C8 00 0B 01 9A 11 22");
    const PropertyCollection read = describe(SystemNetworkParameterRead(bytes.data(), bytes.size(), true));
    EXPECT_EQ(valueOf<std::string>(read, "frame.name"), "SystemNetworkParameterRead");
    EXPECT_EQ(valueOf<std::string>(read, "frame.protocol"), "knx");
    EXPECT_EQ(valueOf<unsigned short>(read, "apci"), 0x1C8);
    EXPECT_EQ(valueOf<unsigned short>(read, "object_type"), 11);
    EXPECT_EQ(valueOf<unsigned short>(read, "pid"), 0x019);
    EXPECT_EQ(valueOf<Bytes>(read, "test_info"), hex("11 22"));

    const PropertyCollection response = describe(SystemNetworkParameterResponse(bytes.data(), bytes.size(), true));
    EXPECT_EQ(valueOf<std::string>(response, "frame.name"), "SystemNetworkParameterResponse");
    EXPECT_EQ(valueOf<Bytes>(response, "test_info_response"), hex("11 22"));
    EXPECT_FALSE(response.hasProperty("test_info"));

    const PropertyCollection write = describe(SystemNetworkParameterWrite(bytes.data(), bytes.size(), true));
    EXPECT_EQ(valueOf<std::string>(write, "frame.name"), "SystemNetworkParameterWrite");
    EXPECT_EQ(valueOf<Bytes>(write, "test_info"), hex("11 22"));
}

// Init writes only the low 2 bits of byte 0 and all of byte 1. FE keeps its upper six bits and
// becomes FD, byte 1 becomes C8, C9 or CA by class, and bytes 2–5 stay as they were.
TEST(SystemNetworkParameter, InitWritesOnlyTheApci) {
    const Bytes bytes = hex("FE 00 12 34 56 78");
    EXPECT_EQ(initialised<SystemNetworkParameterRead>(bytes), hex("FD C8 12 34 56 78"));
    EXPECT_EQ(initialised<SystemNetworkParameterResponse>(bytes), hex("FD C9 12 34 56 78"));
    EXPECT_EQ(initialised<SystemNetworkParameterWrite>(bytes), hex("FD CA 12 34 56 78"));
}
