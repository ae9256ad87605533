// The payload formatters behind the APCI byte, on their own.
#include "knx/AuthorizeFormatters.h"
#include "knx/DeviceDescriptorFormatters.h"
#include "knx/MemoryFormatters.h"
#include "knx/PropertyValueFormatters.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

using namespace vormek::knx;
using Bytes = std::vector<unsigned char>;

namespace {

// Lets the encoded bytes be compared in a single expression; encode fills the vector it is given.
Bytes encoded(AbstractFormatter& formatter)
{
    Bytes bytes;
    formatter.encode(bytes);
    return bytes;
}

}  // namespace

TEST(KnxPayload, PropertyValueHeader)
{
    PropertyValue_Read_Formatter read;
    read.setPropertyId(0x0B);
    read.setCount(1);
    read.setStartIndex(1);
    // The first byte stays at its default 0, then comes the property id, then the count in the
    // high nibble and a twelve-bit start index: count 1 and start 1 give 0x10 0x01.
    EXPECT_EQ(encoded(read), (Bytes{0x00, 0x0B, 0x10, 0x01}));
    read.setCount(16);  // kept as given, written to four bits
    read.setStartIndex(0xFFF);
    // A count of 16 has a zero low nibble, so the high nibble is 0, and 0xFFF fills the rest: 0x0F
    // 0xFF.
    EXPECT_EQ(encoded(read), (Bytes{0x00, 0x0B, 0x0F, 0xFF}));
    EXPECT_EQ(read.getCount(), 16);

    PropertyValue_Data_Formatter data;
    // The header alone is accepted with no data: 0xF0 0x05 gives count 15 and start index 5.
    EXPECT_EQ(data.decode(Bytes{0x00, 0x0B, 0xF0, 0x05}), 4);
    EXPECT_EQ(data.getCount(), 15);
    EXPECT_EQ(data.getStartIndex(), 5);
    EXPECT_TRUE(data.getData().empty());
    // 0x1A 0xBC gives count 1 and start 0xABC, and the fifth byte becomes the data.
    EXPECT_EQ(data.decode(Bytes{0x01, 0x0C, 0x1A, 0xBC, 0x11}), 5);
    EXPECT_EQ(data.getStartIndex(), 0xABC);
    EXPECT_EQ(data.getData(), (Bytes{0x11}));
    // Three bytes are one short of the four-byte header.
    EXPECT_THROW(data.decode(Bytes{0x00, 0x0B, 0x10}), Poco::Exception);
}

TEST(KnxPayload, MemoryAccessAndKeys)
{
    Memory_Data_Formatter memory;
    memory.setAddress(0x0116);
    memory.setData({0x05});
    EXPECT_EQ(encoded(memory), (Bytes{0x01, 0x16, 0x05}));

    Authorize_Request_Formatter authorize;
    authorize.setKey(0xAABBCCDD);
    // A zero byte comes first, then the 32-bit key with its most significant byte first.
    EXPECT_EQ(encoded(authorize), (Bytes{0x00, 0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_THROW(authorize.decode(Bytes{0x00, 0xAA, 0xBB}), Poco::Exception);

    Key_Write_Formatter key;
    key.setLevel(2);
    key.setKey(0x01020304);
    // The level takes the first byte, where the authorize request writes zero.
    EXPECT_EQ(encoded(key), (Bytes{0x02, 0x01, 0x02, 0x03, 0x04}));
}

TEST(KnxPayload, DeviceDescriptorArrivesAsRawBytes)
{
    DeviceDescriptor_Response_Formatter response;
    EXPECT_EQ(response.decode(Bytes{0x07, 0x05}), 2);
    EXPECT_EQ(response.getDescriptor(), (Bytes{0x07, 0x05}));

    // A typed descriptor formatter replaces the raw one as the only child.
    response.setDescriptorFormatter(std::make_shared<DeviceDescriptorType0_Formatter>());
    // The typed descriptor is two bytes as well, so decode reads 0x57 0x05, leaves 0xFF unread and
    // returns 2.
    EXPECT_EQ(response.size(), 2);
    EXPECT_EQ(response.decode(Bytes{0x57, 0x05, 0xFF}), 2);
    EXPECT_EQ(std::dynamic_pointer_cast<DeviceDescriptorType0_Formatter>(response.getDescriptorFormatter())->getValue(),
              0x5705);
}
