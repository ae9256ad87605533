// The object-server frame checks, service names, item texts and the item decoding.
#include "describe/KivoDecoding.h"
#include "describe/KivoTexts.h"
#include "frame/FrameException.h"
#include "frame/FrameView.h"
#include "frame/kivo/KivoService.h"
#include "utility/PropertyAttributes.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::kivo;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

namespace {

Buffer bytesOf(Bytes& bytes) {
    return Buffer(bytes.data(), bytes.size(), true);
}

// Reads the ".description" attribute of a key, giving "" when none is set, so a missing label
// compares as empty.
std::string label(const PropertyCollection& properties, const std::string& key) {
    return properties.getAttribute(key + ".description", std::string()).toString();
}

// Counts every key, so a test can check that a call wrote exactly so many.
std::size_t keyCount(const PropertyCollection& properties) {
    std::vector<std::string> keys;
    properties.getKeys(keys);
    return keys.size();
}

// Each row is a frame and whether checkService accepts it. The six-byte 0x01 request passes but
// fails with one byte more. Code 0x0E and a leading 0xF1 fail. 0x85 needs at least six bytes and
// accepts more.
TEST(KivoDecoding, FrameChecks) {
    const std::pair<Bytes, bool> frames[] = {
        {{0xF0, 0x01, 0, 0, 0, 0}, true},
        {{0xF0, 0x01, 0, 0, 0, 0, 0}, false},
        {{0xF0, 0x0E, 0, 0, 0, 0}, false},
        {{0xF1, 0x01, 0, 0, 0, 0}, false},
        {{0xF0, 0x85, 0, 1, 0}, false},
        {{0xF0, 0x85, 0, 1, 0, 1}, true},
        {{0xF0, 0x85, 0, 1, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8}, true},
        {{0xF0, 0x88, 0, 0, 0, 0, 0}, true},
    };
    // bytes is a per-row copy, because bytesOf takes a non-const reference.
    for (auto [bytes, valid] : frames)
        EXPECT_EQ(checkService(bytesOf(bytes)), valid) << bytes.size() << " " << int(bytes[1]);

    // A TCP-framed request that checkServiceTcp accepts with 0. Each failed check returns a
    // nonzero code.
    const Bytes tcp{0x06, 0x20, 0xF0, 0x80, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x01, 0x00, 0x00, 0x00, 0x00};
    const auto check = [](Bytes bytes) {
        return checkServiceTcp(viewAs<KivoServiceTCP>(Buffer(bytes.data(), bytes.size(), true)));
    };
    EXPECT_EQ(check(tcp), 0);
    // One byte changed (offset, value), and the result of the check.
    const std::tuple<std::size_t, unsigned char, int> changes[] = {{1, 0x10, 2}, {3, 0x81, 3}, {5, 0x11, 4}, {0, 0x05, 1}};
    for (const auto& [offset, value, result] : changes) {
        Bytes changed = tcp;
        changed[offset] = value;
        EXPECT_EQ(check(changed), result) << offset;
    }
    Bytes longer = tcp;
    longer.push_back(0x00);
    EXPECT_EQ(check(longer), 1);
    // Nine bytes are too few for isServiceTcp to accept.
    Bytes shortTcp(tcp.begin(), tcp.begin() + 9);
    EXPECT_FALSE(isServiceTcp(bytesOf(shortTcp)));
}

// Service codes reach past one byte, as 0x181 does, and every unlisted code gets the same fallback
// name.
TEST(KivoDecoding, ServiceNamesAndCodes) {
    EXPECT_EQ(getServiceName(0x88), "SetParameterByte.res");
    EXPECT_EQ(getServiceName(0x181), "GetServerItem.res");
    for (const unsigned int code : {0x0E, 0x80, 0x8E, 0xC0})
        EXPECT_EQ(getServiceName(code), "Unknown Kivo Service") << code;
    // getServiceCodes lists 28 codes in ascending order, from 0x01 to 0xC2.
    const std::vector<unsigned char> codes = getServiceCodes();
    ASSERT_EQ(codes.size(), 28u);
    EXPECT_EQ(codes.front(), 0x01);
    EXPECT_EQ(codes[13], 0x81);
    EXPECT_EQ(codes.back(), 0xC2);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    // Item fields depend on the service: 0x81 has an error code and an item count, 0x88 only an
    // error code, and 0x01 none.
    EXPECT_EQ(getItemFieldNames(0x81), (std::vector<std::string>{"error_code", "#_item"}));
    EXPECT_EQ(getItemFieldNames(0x88), std::vector<std::string>{"error_code"});
    EXPECT_TRUE(getItemFieldNames(0x01).empty());
}

// Each table has its own fallback. DPT names also use "<disabled>" for 0 and "DPT Unknown" for
// 255.
TEST(KivoTexts, Tables) {
    EXPECT_EQ(getDatapointCommandText(0x101), "SetNewValue");
    EXPECT_EQ(getDatapointCommandText(6), "Unknown");
    EXPECT_EQ(getFilterText(0x101), "GetValid");
    EXPECT_EQ(getFilterText(3), "Unknown");
    EXPECT_EQ(getDptName(0x101), "<unknown>");
    EXPECT_EQ(getDptName(20), "<unknown>");
    EXPECT_EQ(getDptName(32), "DPT 20 - 8-Bit Enum");
    EXPECT_EQ(getDptName(34), "DPT 251 - 6-Octet RGBW Value");
    EXPECT_EQ(getDptName(255), "DPT Unknown");
    EXPECT_EQ(getDptName(0), "<disabled>");
    EXPECT_EQ(getErrorText(13), "Application not running");
    EXPECT_EQ(getErrorText(0x101), "<unknown>");
    EXPECT_EQ(getServerItemName(1), "HardwareType");
    EXPECT_EQ(getServerItemName(57), "ApplicationRunning");
    EXPECT_EQ(getServerItemName(0), "<unknown>");
    EXPECT_EQ(getServerItemName(58), "<unknown>");
    EXPECT_EQ(getValueTypeText(6), "7 bit");
    EXPECT_EQ(getValueTypeText(14), "14 bytes");
    EXPECT_EQ(getValueTypeText(15), "<unknown>");
    // Config flags show as six letter-or-dash positions plus a priority word. 0xFF sets all six
    // letters, 0x00 none.
    EXPECT_EQ(getConfigFlagsText(0x85), "U - - - - C Normal");
    EXPECT_EQ(getConfigFlagsText(0xFF), "U T I W R C Low");
    EXPECT_EQ(getConfigFlagsText(0x00), "- - - - - - System");
    EXPECT_EQ(getDatapointStateText(0x1F),
              "Transmission=Request DataRequest= DataRequest Update= Updated Valid= Valid");
    EXPECT_EQ(getDatapointStateText(0x00),
              "Transmission=Idle/Ok DataRequest= Idle/Response Update= NotUpdated Valid= Invalid");
}

// With count 0, a 0x81 reply is read as a single error-code byte, whose text goes under
// "error_code:description".
TEST(KivoDecoding, ErrorCodeOrServerItems) {
    PropertyCollection error;
    itemsToProperties(error, 0x81, 0, 0, {0x02});
    EXPECT_EQ(error.getProperty("error_code").convert<unsigned int>(), 2u);
    EXPECT_EQ(error.getProperty("error_code:description").toString(), "No Item Found");

    PropertyCollection items;
    // With count 2, the same service yields two server items. "#_item" is stored as a 16-bit
    // unsigned value. Items are keyed from 0 while their labels count from 1, so 0_item reads "1.
    // Item".
    itemsToProperties(items, 0x81, 0, 2, {0x00, 0x01, 0x01, 0x0A, 0x00, 0x03, 0x00});
    EXPECT_EQ(items.getProperty("#_item").type(), typeid(Poco::UInt16));
    EXPECT_EQ(items.getProperty("#_item").convert<int>(), 2);
    EXPECT_EQ(items.getProperty("0_item.id").convert<int>(), 1);
    EXPECT_EQ(items.getProperty("0_item.id:description").toString(), "HardwareType");
    EXPECT_EQ(items.getProperty("1_item.id:description").toString(), "FirmwareVersion");
    EXPECT_EQ(items.getProperty("1_item.frame.name").toString(), "ServerItem");
    EXPECT_EQ(label(items, "0_item"), "1. Item");
    EXPECT_EQ(label(items, "1_item"), "2. Item");

    // The set replies carry one error-code byte each.
    for (const unsigned char reply : {0x82, 0x86, 0x88}) {
        PropertyCollection answer;
        itemsToProperties(answer, reply, 0, 0, {0x04});
        EXPECT_EQ(answer.getProperty("error_code:description").toString(), "Item is not writable") << int(reply);
    }
}

TEST(KivoDecoding, DatapointValuesStringsAndBytes) {
    PropertyCollection values;
    // A value item takes its id from its own bytes (5), not from the start argument, which is 0
    // here.
    itemsToProperties(values, 0xC1, 0, 1, {0x00, 0x05, 0x10, 0x01, 0x01});
    EXPECT_EQ(values.getProperty("#_dp").convert<int>(), 1);
    EXPECT_EQ(label(values, "0_dp"), "1. Datapoint");
    EXPECT_EQ(values.getProperty("0_dp.state:description").toString(), getDatapointStateText(0x10));
    EXPECT_EQ(values.getProperty("0_dp.id").convert<int>(), 5);
    // The raw value is kept as a byte vector, not converted to a number.
    EXPECT_EQ(values.getProperty("0_dp.value").extract<std::vector<unsigned char>>(), Bytes{0x01});

    PropertyCollection descriptions;
    // Description items give texts for value type, config flags and DPT. The flags byte 0x85 reads
    // just as in KivoTexts.Tables.
    itemsToProperties(descriptions, 0x83, 0, 1, {0x00, 0x01, 0x07, 0x85, 0x20});
    EXPECT_EQ(descriptions.getProperty("0_dp.value_type:description").toString(), "1 byte");
    EXPECT_EQ(descriptions.getProperty("0_dp.config_flags:description").toString(), "U - - - - C Normal");
    EXPECT_EQ(descriptions.getProperty("0_dp.dpt:description").toString(), "DPT 20 - 8-Bit Enum");

    PropertyCollection strings;
    // String items take their ids from the start argument, so 3 and 4. The first string stops at
    // its zero byte and shows "A". The byte 0xE4 comes out as the UTF-8 pair C3 A4.
    itemsToProperties(strings, 0x84, 3, 2, {0x00, 0x03, 'A', 0x00, 'B', 0x00, 0x02, 0xE4, 'x'});
    EXPECT_EQ(strings.getProperty("0_dp.id").convert<int>(), 3);
    EXPECT_EQ(strings.getProperty("1_dp.id").convert<int>(), 4);
    EXPECT_EQ(strings.getProperty("0_dp.description:description").toString(), "A");
    EXPECT_EQ(strings.getProperty("1_dp.description:description").toString(), "\xC3\xA4x");

    PropertyCollection commands;
    itemsToProperties(commands, 0x06, 0, 1, {0x00, 0x05, 0x03, 0x00});
    EXPECT_EQ(commands.getProperty("0_dp.command:description").toString(), "SetNewValueAndSendOnBus");

    PropertyCollection bytes;
    // Byte replies ignore the start argument: keys begin at 0_byte, each an 8-bit unsigned value,
    // with labels counting from 1.
    itemsToProperties(bytes, 0x87, 10, 3, {0x0A, 0x0B, 0x0C});
    EXPECT_EQ(bytes.getProperty("#_byte").convert<int>(), 3);
    EXPECT_EQ(bytes.getProperty("0_byte").type(), typeid(Poco::UInt8));
    EXPECT_EQ(bytes.getProperty("0_byte").convert<int>(), 0x0A);
    EXPECT_EQ(bytes.getProperty("2_byte").convert<int>(), 0x0C);
    EXPECT_EQ(label(bytes, "0_byte"), "1. Byte");
    EXPECT_EQ(label(bytes, "2_byte"), "3. Byte");

    PropertyCollection filter;
    itemsToProperties(filter, 0x05, 0, 0, {0x02});
    EXPECT_EQ(filter.getProperty("filter:description").toString(), "GetUpdated");
}

// A count beyond the data throws after the count and every complete item have been written. The
// missing item gets neither keys nor a label.
TEST(KivoDecoding, ShortListsStopAtTheFirstMissingItem) {
    PropertyCollection values;
    EXPECT_THROW(itemsToProperties(values, 0xC1, 0, 2, {0x00, 0x05, 0x10, 0x01, 0x01}), BufferTooSmallException);
    EXPECT_EQ(values.getProperty("#_dp").convert<int>(), 2);
    EXPECT_TRUE(values.hasProperty("0_dp.id"));
    EXPECT_FALSE(values.hasProperty("1_dp.id"));
    EXPECT_EQ(label(values, "1_dp"), "");

    // A length field past the data, and an announced count far beyond it.
    PropertyCollection overlong;
    // An item whose length field runs past the data throws before that item writes any key.
    EXPECT_THROW(itemsToProperties(overlong, 0xC2, 0, 1, {0x00, 0x01, 0x09, 0x00}), OutOfBoundsException);
    EXPECT_FALSE(overlong.hasProperty("0_item.id"));
    PropertyCollection bytes;
    // The announced count of 65535 is still written. Only the one present byte becomes a key, for
    // two keys in all, and the throw comes at the second byte.
    EXPECT_THROW(itemsToProperties(bytes, 0x87, 0, 65535, {0x01}), OutOfBoundsException);
    EXPECT_EQ(bytes.getProperty("#_byte").convert<int>(), 65535);
    EXPECT_EQ(label(bytes, "1_byte"), "");
    EXPECT_EQ(keyCount(bytes), 2u);

    PropertyCollection error;
    // A set reply with no bytes throws on its missing error code.
    EXPECT_THROW(itemsToProperties(error, 0x82, 0, 0, {}), OutOfBoundsException);

    // Services without item decoding leave the collection as it was.
    PropertyCollection untouched;
    // One collection is reused across four codes, so zero keys shows that none of them wrote
    // anything.
    for (const unsigned char code : {0x01, 0x0C, 0x89, 0xC0})
        itemsToProperties(untouched, code, 0, 1, {0x00, 0x01, 0x02});
    EXPECT_EQ(keyCount(untouched), 0u);
}

// Both descriptions set frame.name and frame.protocol. The TCP framing adds frame.size for all 16
// bytes, start_item read as 2, and six bytes under data.
TEST(KivoDecoding, ServiceAndTcpDescriptions) {
    Bytes frame{0xF0, 0x85, 0x00, 0x01, 0x00, 0x01, 0x00, 0x05, 0x10, 0x01, 0x01};
    PropertyCollection service;
    serviceToProperties(service, viewAs<KivoService>(bytesOf(frame)));
    EXPECT_EQ(service.getProperty("frame.name").toString(), "GetDatapointValue.res");
    EXPECT_EQ(service.getProperty("frame.protocol").toString(), "kivo");

    Bytes tcp{0x06, 0x20, 0xF0, 0x80, 0x00, 0x10, 0x04, 0x00, 0x00, 0x00, 0xF0, 0x01, 0x00, 0x02, 0x00, 0x00};
    PropertyCollection framed;
    serviceTcpToProperties(framed, viewAs<KivoServiceTCP>(bytesOf(tcp)));
    EXPECT_EQ(framed.getProperty("frame.name").toString(), "GetServerItem.req");
    EXPECT_EQ(framed.getProperty("frame.protocol").toString(), "kivo.tcp");
    EXPECT_EQ(framed.getProperty("start_item").convert<int>(), 2);
    EXPECT_EQ(framed.getProperty("frame.size").convert<int>(), 16);
    EXPECT_EQ(framed.getProperty("data").extract<std::vector<unsigned char>>().size(), 6u);
}

}  // namespace
