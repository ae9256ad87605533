// USB HID report frames, their recognition and description, and splitting and joining transfers.
#include "frame/FrameException.h"
#include "frame/usb/HIDReport.h"
#include "frame/usb/HIDReportFrame.h"
#include "frame/usb/HIDTransfer.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::usb;
using vormek::utility::PropertyCollection;
using Bytes = std::vector<unsigned char>;

namespace {

// A 64-byte report: byte 0 is report id 1, byte 1 carries the sequence number (high nibble) and
// packet type (low nibble), and byte 2 is the data length.
Bytes report(unsigned char packetInfo, unsigned char dataLength) {
    Bytes bytes(64, 0);
    bytes[0] = 1;
    bytes[1] = packetInfo;
    bytes[2] = dataLength;
    return bytes;
}

Bytes counting(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return bytes;
}

}  // namespace

TEST(HIDReportFrame, ConstructionAndHeaderBits) {
    Bytes bytes(70, 0);
    EXPECT_THROW(HIDReportFrame(bytes.data(), 63, true), BufferTooSmallException);
    try {
        HIDReportFramePartial(bytes.data(), 63, true);
        FAIL();
    } catch (const BufferTooSmallException& error) {
        // Too-small buffers carry error code 0x7002.
        EXPECT_EQ(error.code(), 0x7002);
    }

    HIDReportFrame frame;
    EXPECT_EQ(frame.getSize(), 64u);
    EXPECT_EQ(frame.getReportId(), 1);
    frame.setPacketType(3);
    frame.setSequenceNumber(17);
    // The sequence number keeps only its low nibble: 17 = 0x11 reads back as 1.
    EXPECT_EQ(frame.getSequenceNumber(), 1);
    EXPECT_EQ(frame.getPacketType(), 3);
    frame.setSequenceNumber(2);
    frame.setPacketType(0x13);
    EXPECT_EQ(frame.getSequenceNumber(), 2);
    // The packet type is also four bits (0x13 gives 3), and setting it leaves the sequence number
    // in the same byte intact.
    EXPECT_EQ(frame.getPacketType(), 3);

    HIDReportFrameStart start;
    start.setBodyLength(0x0123);
    start.setManufacturerCode(0x00FA);
    EXPECT_EQ(start.getByte(5), 0x01);
    EXPECT_EQ(start.getByte(6), 0x23);
    // The body length is big-endian in bytes 5–6, and the manufacturer code sits in bytes 9–10.
    EXPECT_EQ(start.getBytes(9, 2), Bytes({0x00, 0xFA}));
    // A start report's body begins at byte 11 and has 64 − 11 = 53 bytes; writes through it land
    // in the frame.
    EXPECT_EQ(start.getBody().getSize(), 53u);
    start.getBody().setByte(0, 0x42);
    EXPECT_EQ(start.getByte(11), 0x42);

    HIDReportFramePartial partial(bytes.data(), bytes.size(), true);
    EXPECT_EQ(partial.getSize(), 70u);
    EXPECT_EQ(partial.getBody().getData(), bytes.data() + 3);
    // A partial report views the same memory with the body from byte 3, and the body stays 61
    // bytes even in a 70-byte buffer.
    EXPECT_EQ(partial.getBody().getSize(), 61u);
    // init writes report id 1 into the viewed bytes.
    partial.init();
    EXPECT_EQ(bytes[0], 1);
}

TEST(HIDReportFrame, Descriptions) {
    PropertyCollection plain;
    HIDReportFrame().toProperties(plain);
    EXPECT_EQ(plain.getStringProperty("frame.protocol"), "usb");
    EXPECT_EQ(plain.getStringProperty("frame.name"), "HIDReportFrame");
    EXPECT_EQ(plain.getProperty("report_id").extract<unsigned char>(), 1);
    EXPECT_EQ(plain.getProperty("sequence_number").extract<unsigned char>(), 0);
    EXPECT_EQ(plain.getProperty("packet_type").extract<unsigned char>(), 0);
    EXPECT_EQ(plain.getProperty("data_length").extract<unsigned char>(), 0);
    EXPECT_EQ(plain.getProperty("report_body").extract<Bytes>(), Bytes(61, 0));

    HIDReportFrameStart start;
    start.setSequenceNumber(1);
    start.setPacketType(3);
    start.setDataLength(9);
    start.setHeaderLength(8);
    start.setBodyLength(0x0123);
    start.setProtocolId(1);
    start.setEmiId(3);
    PropertyCollection described;
    start.toProperties(described);
    EXPECT_EQ(described.getStringProperty("frame.name"), "HIDReportFrameStart");
    EXPECT_EQ(described.getProperty("header_length").extract<unsigned char>(), 8);
    // 0x0123 = 291.
    EXPECT_EQ(described.getProperty("body_length").extract<unsigned short>(), 291);
    EXPECT_EQ(described.getProperty("protocol_id").extract<unsigned char>(), 1);
    EXPECT_EQ(described.getProperty("emiid").extract<unsigned char>(), 3);
    EXPECT_EQ(described.getProperty("manufacturer_code").extract<unsigned short>(), 0);
    EXPECT_EQ(described.getProperty("report_body").extract<Bytes>().size(), 53u);

    Bytes longer(70, 0);
    PropertyCollection wide;
    HIDReportFramePartial(longer.data(), longer.size(), true).toProperties(wide);
    // The description reports the real buffer size of 70 bytes, while the body stays 61 bytes.
    EXPECT_EQ(wide.getProperty("frame.size").extract<unsigned int>(), 70u);
    EXPECT_EQ(wide.getProperty("report_body").extract<Bytes>().size(), 61u);
}

TEST(HIDReport, Recognition) {
    struct Case {
        unsigned char packetInfo;
        unsigned char dataLength;
        bool valid;
    };
    // Valid reports need a data length from 1 to 61 (64 − 3), a sequence number that is not 0
    // (0x03) or 6 (0x61), and a packet type that fits its position: 3 is accepted for sequence 1
    // and 6 for sequence 5, while 7 and 2 are not.
    const Case cases[] = {
        {0x13, 61, true}, {0x13, 0, false}, {0x13, 62, false}, {0x61, 10, false},
        {0x17, 10, false}, {0x12, 10, false}, {0x56, 1, true}, {0x03, 10, false},
    };
    for (const Case& c : cases) {
        Bytes bytes = report(c.packetInfo, c.dataLength);
        EXPECT_EQ(isHidReportValid(Buffer(bytes.data(), bytes.size(), true)), c.valid)
            << std::hex << int(c.packetInfo) << " " << std::dec << int(c.dataLength);
    }
    Bytes longer = report(0x13, 10);
    longer.push_back(0);
    // Exactly 64 bytes are required; 65 fail.
    EXPECT_FALSE(isHidReportValid(Buffer(longer.data(), longer.size(), true)));
    Bytes wrongId = report(0x13, 10);
    wrongId[0] = 2;
    EXPECT_FALSE(isHidReportValid(Buffer(wrongId.data(), wrongId.size(), true)));
    // A default Buffer is also rejected.
    EXPECT_FALSE(isHidReportValid(Buffer()));
}

TEST(HIDReport, DescribedByItsSequenceNumber) {
    Bytes start = report(0x13, 9);
    PropertyCollection first;
    hidReportToProperties(first, Buffer(start.data(), start.size(), true));
    EXPECT_EQ(first.getStringProperty("frame.name"), "HIDReportFrameStart");

    Bytes second = report(0x23, 9);  // packet type says start, the sequence number does not
    PropertyCollection partial;
    hidReportToProperties(partial, Buffer(second.data(), second.size(), true));
    // The sequence number alone picks the description: sequence 2 gives a partial report despite
    // packet type 3.
    EXPECT_EQ(partial.getStringProperty("frame.name"), "HIDReportFramePartial");

    Bytes tooShort(63, 1);
    PropertyCollection nothing;
    EXPECT_THROW(hidReportToProperties(nothing, Buffer(tooShort.data(), tooShort.size(), true)),
                 BufferTooSmallException);
    // A failed description leaves the collection untouched.
    EXPECT_TRUE(nothing.isEmpty());
}

TEST(HIDTransfer, SplitsIntoReports) {
    struct Case {
        std::size_t bodySize;
        std::vector<unsigned char> packetTypes;
        std::vector<unsigned char> dataLengths;
    };
    // The first report holds up to 53 body bytes and each further report 61. The data length
    // counts the 8 header bytes too: a 0-byte body gives 8. Types are 3 for a single report and
    // otherwise 5 first, 4 middle, 6 last; 297 = 53 + 4 × 61 fills five reports.
    const Case cases[] = {
        {0, {3}, {8}},
        {53, {3}, {61}},
        {54, {5, 6}, {61, 1}},
        {114, {5, 6}, {61, 61}},
        {115, {5, 4, 6}, {61, 61, 1}},
        {297, {5, 4, 4, 4, 6}, {61, 61, 61, 61, 61}},
    };
    for (const Case& c : cases) {
        const Bytes body = counting(c.bodySize);
        // The last two arguments become the protocol id and EMI id of the start header, as checked
        // below.
        const auto reports = splitTransfer(body, 1, 3);
        ASSERT_EQ(reports.size(), c.packetTypes.size()) << c.bodySize;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            Bytes bytes = reports[i].getBytes();
            ASSERT_EQ(bytes.size(), 64u);
            EXPECT_TRUE(isHidReportValid(Buffer(bytes.data(), 64, true)));
            // Sequence numbers run from 1 upward, one per report.
            EXPECT_EQ(reports[i].getSequenceNumber(), i + 1);
            EXPECT_EQ(reports[i].getPacketType(), c.packetTypes[i]);
            EXPECT_EQ(reports[i].getDataLength(), c.dataLengths[i]);
        }
        Bytes first = reports[0].getBytes();
        const HIDReportFrameStart start(first.data(), first.size(), true);
        EXPECT_EQ(start.getBodyLength(), c.bodySize);
        EXPECT_EQ(start.getHeaderLength(), 8);
        EXPECT_EQ(start.getProtocolVersion(), 0);
        EXPECT_EQ(start.getProtocolId(), 1);
        EXPECT_EQ(start.getEmiId(), 3);
        EXPECT_EQ(start.getManufacturerCode(), 0);
        // Unused body bytes stay zero.
        const std::size_t inFirst = std::min<std::size_t>(c.bodySize, 53);
        // After the body in the first report, the remaining bytes up to 64 are zero.
        EXPECT_EQ(Bytes(first.begin() + 11 + inFirst, first.end()), Bytes(53 - inFirst, 0));
    }
}

TEST(HIDTransfer, RefusesBodiesBeyondFiveReports) {
    try {
        // 298 bytes exceed the 297 that five reports hold.
        splitTransfer(Bytes(298, 0), 1, 3);
        FAIL();
    } catch (const OutOfBoundsException& error) {
        // Out-of-bounds errors carry code 0x7001.
        EXPECT_EQ(error.code(), 0x7001);
    }
}

TEST(HIDTransfer, SplitAndJoinAgain) {
    for (std::size_t size : {0u, 1u, 53u, 54u, 114u, 115u, 200u, 297u}) {
        const Bytes body = counting(size);
        HIDTransferJoiner joiner;
        std::optional<HIDTransfer> transfer;
        const auto reports = splitTransfer(body, DeviceFeatureService, 2);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            transfer = joiner.addReport(reports[i]);
            // A first report needs at least one body byte, so an empty transfer never arrives.
            EXPECT_EQ(transfer.has_value(), size > 0 && i + 1 == reports.size()) << size;
        }
        if (size == 0)
            continue;
        ASSERT_TRUE(transfer.has_value()) << size;
        EXPECT_EQ(transfer->body, body);
        EXPECT_EQ(transfer->protocolId, DeviceFeatureService);
        EXPECT_EQ(transfer->emiId, 2);
        ASSERT_EQ(transfer->reports.size(), reports.size());
        // The transfer keeps each report's raw bytes in arrival order.
        EXPECT_EQ(transfer->reports.back(), reports.back().getBytes());
        // A completed transfer leaves the joiner idle, ready for the next start.
        EXPECT_FALSE(joiner.isCollecting());
    }
}

TEST(HIDTransfer, JoinerDropsBrokenTransfers) {
    const auto two = splitTransfer(counting(60), 1, 3);
    const auto single = splitTransfer(Bytes{0x29, 0x00}, 1, 3);
    HIDTransferJoiner joiner;

    // A start followed by the wrong sequence number abandons the transfer.
    EXPECT_FALSE(joiner.addReport(two[0]));
    Bytes third = two[1].getBytes();
    third[1] = 0x36;
    // 0x36 is sequence 3 where 2 was due, so the collected start is dropped.
    EXPECT_FALSE(joiner.addReport(Buffer(third.data(), 64, true)));
    EXPECT_FALSE(joiner.isCollecting());
    EXPECT_FALSE(joiner.addReport(two[1]));  // a continuation without a start

    // A new start while collecting begins a new transfer.
    EXPECT_FALSE(joiner.addReport(two[0]));
    // The single report replaces the pending start and completes at once.
    auto transfer = joiner.addReport(single[0]);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->body, Bytes({0x29, 0x00}));

    // Reports of the wrong size or id are ignored and do not disturb a transfer.
    EXPECT_FALSE(joiner.addReport(two[0]));
    Bytes shortReport = two[1].getBytes();
    EXPECT_FALSE(joiner.addReport(Buffer(shortReport.data(), 63, true)));
    Bytes otherId = two[1].getBytes();
    otherId[0] = 2;
    EXPECT_FALSE(joiner.addReport(Buffer(otherId.data(), 64, true)));
    // Reports the joiner ignores keep the pending transfer alive.
    EXPECT_TRUE(joiner.isCollecting());
    EXPECT_TRUE(joiner.addReport(two[1]));

    // A single report whose data length leaves no body byte is dropped.
    Bytes empty = single[0].getBytes();
    empty[2] = 8;
    // A data length of 8 covers only the header, so no body byte is left.
    EXPECT_FALSE(joiner.addReport(Buffer(empty.data(), 64, true)));
}

// A data length byte larger than the report must not make the joiner read past its 64 bytes.
TEST(HIDTransfer, DataLengthNeverReadsPastTheReport) {
    HIDTransferJoiner joiner;
    for (unsigned char length : {62, 63, 255}) {
        Bytes start = report(0x13, length);
        // Lengths beyond 61 are refused outright.
        EXPECT_FALSE(joiner.addReport(Buffer(start.data(), 64, true))) << int(length);
    }
    const auto two = splitTransfer(counting(60), 1, 3);
    Bytes last = two[1].getBytes();
    last[2] = 62;
    EXPECT_FALSE(joiner.addReport(two[0]));
    // A last report claiming 62 bytes drops the whole transfer, not just that report.
    EXPECT_FALSE(joiner.addReport(Buffer(last.data(), 64, true)));
    EXPECT_FALSE(joiner.isCollecting());

    Bytes middle = two[1].getBytes();
    // Sequence 2 with type 4, marked as a middle report, claiming 200 bytes.
    middle[1] = 0x24;
    middle[2] = 200;
    EXPECT_FALSE(joiner.addReport(two[0]));
    EXPECT_FALSE(joiner.addReport(Buffer(middle.data(), 64, true)));
    EXPECT_FALSE(joiner.isCollecting());
}

TEST(HIDTransfer, SixthReportIsNeverAccepted) {
    auto reports = splitTransfer(counting(297), 1, 3);
    Bytes fifth = reports[4].getBytes();
    fifth[1] = 0x54;  // middle instead of last
    Bytes sixth = reports[4].getBytes();
    sixth[1] = 0x66;
    HIDTransferJoiner joiner;
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(joiner.addReport(reports[i]));
    EXPECT_FALSE(joiner.addReport(Buffer(fifth.data(), 64, true)));
    // After the fifth report no sixth is taken: sequence 6 is refused and the collection is
    // dropped.
    EXPECT_FALSE(joiner.addReport(Buffer(sixth.data(), 64, true)));
    EXPECT_FALSE(joiner.isCollecting());
}

// The body length in the start report must match the bytes joined, and a continuation has to
// carry data: either fault drops the transfer, and the next one is joined as usual.
TEST(HIDTransfer, JoinerChecksBodyLengthAndEmptyContinuations) {
    const Bytes body = counting(60);
    const auto two = splitTransfer(body, 1, 3);
    HIDTransferJoiner joiner;

    for (unsigned short announced : {59, 61, 0}) {
        Bytes start = two[0].getBytes();
        start[5] = static_cast<unsigned char>(announced >> 8);
        start[6] = static_cast<unsigned char>(announced);
        // Bytes 5–6 announce 59, 61 or 0 instead of 60, so the second report completes nothing.
        // Each new start discards the previous attempt.
        EXPECT_FALSE(joiner.addReport(Buffer(start.data(), 64, true)));
        EXPECT_FALSE(joiner.addReport(two[1])) << announced;
    }
    Bytes single = splitTransfer(Bytes{0x29, 0x00}, 1, 3)[0].getBytes();
    // Byte 6 is the low byte of the body length, so the single report announces 3 for its 2 bytes
    // and is dropped.
    single[6] = 3;
    EXPECT_FALSE(joiner.addReport(Buffer(single.data(), 64, true)));

    Bytes empty = two[1].getBytes();
    // A continuation with data length 0 carries no body byte and drops the transfer.
    empty[2] = 0;
    EXPECT_FALSE(joiner.addReport(two[0]));
    EXPECT_FALSE(joiner.addReport(Buffer(empty.data(), 64, true)));
    EXPECT_FALSE(joiner.isCollecting());

    EXPECT_FALSE(joiner.addReport(two[0]));
    // After the faults, a correct pair is joined as usual.
    const auto transfer = joiner.addReport(two[1]);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->body, body);
}
