// IPv4 and six-byte address values, the medium bits and the big-endian word reader.
#include "access/ip/details/ByteOrder.h"
#include "access/ip/details/Ipv4Address.h"
#include "access/ip/details/SixByteArray.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

using namespace vormek;
using Bytes = std::vector<unsigned char>;

TEST(Ipv4Address, DottedTextBytesAndNumber)
{
    const knx::Ipv4Address address("192.168.1.10");
    EXPECT_EQ(Bytes(address.data(), address.data() + 4), (Bytes{0xC0, 0xA8, 0x01, 0x0A}));
    EXPECT_EQ(address.toString(), "192.168.1.10");
    EXPECT_EQ(address.toUInt32(), 0xC0A8010Au);
    EXPECT_EQ(knx::Ipv4Address(0xC0A8010Au), address);
    EXPECT_EQ(knx::Ipv4Address().toString(), "0.0.0.0");
    knx::Ipv4Address assigned;
    assigned = 0u;
    EXPECT_EQ(assigned.toString(), "0.0.0.0");

    // The byte constructor takes the first four bytes of a longer buffer, so the fifth byte here
    // is ignored. A count of three, or a null pointer, throws RangeException instead.
    const unsigned char bytes[] = {224, 0, 23, 12, 99};
    const knx::Ipv4Address multicast(bytes, 5);
    EXPECT_TRUE(multicast.isMulticast());
    EXPECT_FALSE(knx::Ipv4Address("223.255.255.255").isMulticast());
    EXPECT_TRUE(knx::Ipv4Address("10.0.0.1") < knx::Ipv4Address("10.0.0.2"));
    EXPECT_TRUE(knx::Ipv4Address("9.255.0.0") < knx::Ipv4Address("200.0.0.0"));
    EXPECT_THROW(knx::Ipv4Address(bytes, 3), Poco::RangeException);
    EXPECT_THROW(knx::Ipv4Address(nullptr, 4), Poco::RangeException);
}

TEST(Ipv4Address, MalformedTextIsRefusedAndLeavesTheValue)
{
    knx::Ipv4Address address("10.0.0.1");
    // Octets above 255 are not wrapped and the wrong number of parts is not ignored silently.
    for (const char* text : {"300.1.1.1", "10.0.0.256", "10.0.0.-1", "10.0.0", "10.0.0.1.5", "10.0..1", "", "10.0.x.1"}) {
        EXPECT_THROW(address = std::string(text), Poco::SyntaxException) << text;
        EXPECT_EQ(address.toString(), "10.0.0.1") << text;
    }
    address = std::string("255.255.255.255");
    EXPECT_EQ(address.toUInt32(), 0xFFFFFFFFu);
}

TEST(SixByteArray, ExactlySixBytes)
{
    EXPECT_EQ(knx::SixByteArray().toVector(), Bytes(6, 0));
    const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(knx::SixByteArray(eight.data(), 8).toVector(), (Bytes{1, 2, 3, 4, 5, 6}));
    // The pointer constructor takes the first six of eight bytes, but the vector constructor needs
    // exactly six, so both five and seven bytes are refused.
    for (const Bytes& wrong : {Bytes{1, 2, 3, 4, 5}, Bytes{1, 2, 3, 4, 5, 6, 7}}) {
        try {
            knx::SixByteArray value(wrong);
            FAIL();
        } catch (const Poco::RangeException& e) {
            EXPECT_EQ(e.message(), "Expected 6 bytes");
        }
    }
    EXPECT_THROW(knx::SixByteArray(eight.data(), 5), Poco::RangeException);
    EXPECT_THROW(knx::SixByteArray(nullptr, 6), Poco::RangeException);
    knx::SixByteArray copy;
    copy = knx::SixByteArray(Bytes{6, 5, 4, 3, 2, 1});
    EXPECT_EQ(copy[0], 6);
    EXPECT_EQ(copy, knx::SixByteArray(Bytes{6, 5, 4, 3, 2, 1}));
}

TEST(ByteOrder, MediumBitsAndWords)
{
    EXPECT_TRUE(access::isMediumTp1(0x02));
    EXPECT_TRUE(access::isMediumPl(0x04));
    EXPECT_TRUE(access::isMediumRf(0x10));
    EXPECT_TRUE(access::isMediumIp(0x20));
    // Each medium is one bit. 0x3D is binary 0011 1101, so the 0x04, 0x10 and 0x20 medium bits are
    // set but 0x02 is not, and the byte is not TP1.
    EXPECT_FALSE(access::isMediumTp1(0x3D));
    EXPECT_TRUE(access::isBit0Set(0x81));
    EXPECT_FALSE(access::isBit0Set(0x80));

    EXPECT_EQ(access::readUInt16BigEndian({0x12, 0x34}, 0), 0x1234);
    // The index counts 16-bit words, not bytes: index 1 reads bytes 2 and 3, giving 0x5678.
    EXPECT_EQ(access::readUInt16BigEndian({0x12, 0x34, 0x56, 0x78}, 1), 0x5678);
    // Each case needs bytes past the end of its buffer. In the last case the byte offset, twice
    // 0x80000000, would wrap to 0 in 32 bits, yet the read is still refused instead of returning
    // the first word.
    for (const auto& [bytes, index] : {std::pair<Bytes, unsigned int>{{0x12, 0x34}, 1}, {{}, 0}, {{0x12}, 0}, {{1, 2}, 0x80000000}}) {
        try {
            access::readUInt16BigEndian(bytes, index);
            FAIL();
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "Buffer Overrun");
        }
    }
}
