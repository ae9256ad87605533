/*
 * Turns a body into 64-byte HID reports and turns received reports back into transfers.
 * splitTransfer gives the first report the transfer header and up to 53 body bytes, then 61 bytes
 * per following report, numbering reports from 1. HIDTransferJoiner keeps a 64-byte copy of each
 * accepted report in reports_ and a collecting_ flag: addReport sends reports that start a
 * transfer to addIdle, accept checks order and length before storing, and complete joins the
 * copies and checks the announced body length.
 */
#include "frame/usb/HIDTransfer.h"

#include "frame/FrameException.h"
#include "frame/FrameView.h"

#include <algorithm>

namespace vormek::frame::usb {

namespace {

// A first report counts the transfer protocol header in its data length.
constexpr unsigned char MinimumStartDataLength = TransferHeaderSize + 1;

// The body length written here is that of the whole transfer, not of this report; version and
// manufacturer code are always 0.
void writeTransferHeader(HIDReportFrameStart start, std::size_t bodyLength, unsigned char protocolId,
                         unsigned char emiId) {
    start.setProtocolVersion(0);
    start.setHeaderLength(static_cast<unsigned char>(TransferHeaderSize));
    start.setBodyLength(static_cast<unsigned short>(bodyLength));
    start.setProtocolId(protocolId);
    start.setEmiId(emiId);
    start.setManufacturerCode(0);
}

}  // namespace

std::vector<HIDReportFrame> splitTransfer(const std::vector<unsigned char>& body, unsigned char protocolId,
                                          unsigned char emiId) {
    // At most 297 bytes, so the body length cast to unsigned short later cannot wrap.
    if (body.size() > MaximumTransferBody)
        throw OutOfBoundsException(OutOfBoundsCode);
    std::vector<HIDReportFrame> reports;
    std::size_t offset = 0;
    // A do-while so that an empty body still gives one SinglePacket report: count 0, last true,
    // data length 8, and the copy below is skipped.
    do {
        const bool first = reports.empty();
        const std::size_t capacity = first ? StartBodyCapacity : PartialBodyCapacity;
        // For a 120-byte body: report 1 takes 53 bytes (type 5), report 2 takes 61 (type 4, offset
        // 114), report 3 takes the last 6 (type 6).
        const std::size_t count = std::min(capacity, body.size() - offset);
        const bool last = offset + count == body.size();
        HIDReportFrame report;
        // Sequence numbers start at 1, as accept on the receiving side requires.
        report.setSequenceNumber(static_cast<unsigned char>(reports.size() + 1));
        report.setPacketType(first ? (last ? SinglePacket : FirstPacket) : (last ? LastPacket : MiddlePacket));
        Buffer target;
        if (first) {
            // The first report's data length counts the 8 header bytes, so it ranges from 8 to 61.
            report.setDataLength(static_cast<unsigned char>(count + TransferHeaderSize));
            writeTransferHeader(viewAs<HIDReportFrameStart>(report), body.size(), protocolId, emiId);
            target = viewAs<HIDReportFrameStart>(report).getBody();
        } else {
            report.setDataLength(static_cast<unsigned char>(count));
            target = viewAs<HIDReportFramePartial>(report).getBody();
        }
        if (count > 0)
            target.setBuffer(0, count, Buffer(const_cast<unsigned char*>(body.data()) + offset, count, true));
        reports.push_back(report);
        offset += count;
    } while (offset < body.size());
    return reports;
}

// A buffer of the wrong size or report id returns early without touching collecting_ or reports_,
// so a stray buffer does not break a transfer being collected.
std::optional<HIDTransfer> HIDTransferJoiner::addReport(const Buffer& bytes) {
    if (bytes.getSize() != ReportSize)
        return std::nullopt;
    const HIDReportFrame report = viewAs<HIDReportFrame>(bytes);
    if (report.getReportId() != ReportId)
        return std::nullopt;
    if (!collecting_)
        return addIdle(report);
    switch (report.getPacketType()) {
    case MiddlePacket:
        // A middle report out of order or with a bad length abandons the whole transfer.
        if (!accept(report))
            collecting_ = false;
        return std::nullopt;
    case LastPacket:
        // Collection ends on a last report whether or not it is accepted.
        collecting_ = false;
        if (accept(report))
            return complete();
        return std::nullopt;
    case SinglePacket:
    case FirstPacket:
        // A new transfer starts and the one being collected is abandoned.
        collecting_ = false;
        return addIdle(report);
    // Any other packet type, such as 0 or 7, abandons the transfer.
    default:
        collecting_ = false;
        return std::nullopt;
    }
}

std::optional<HIDTransfer> HIDTransferJoiner::addIdle(const HIDReportFrame& report) {
    // Clearing first means a middle or last report arriving while idle is dropped and leaves
    // nothing behind.
    reports_.clear();
    const unsigned char type = report.getPacketType();
    if (type == SinglePacket && accept(report))
        return complete();
    if (type == FirstPacket && accept(report))
        collecting_ = true;
    return std::nullopt;
}

bool HIDTransferJoiner::accept(const HIDReportFrame& report) {
    const unsigned char sequence = report.getSequenceNumber();
    const unsigned char dataLength = report.getDataLength();
    // The sequence must be exactly one more than the reports held, which also rejects a repeated
    // report and a sixth one.
    if (sequence < 1 || sequence > MaximumReports || sequence != reports_.size() + 1)
        return false;
    // These limits keep every piece inside 64 bytes: 11 + (61 − 8) = 64 for the first report, 3 +
    // 61 = 64 for the others.
    const bool fits = sequence == 1
                          ? dataLength >= MinimumStartDataLength && dataLength <= StartBodyCapacity + TransferHeaderSize
                          : dataLength >= 1 && dataLength <= PartialBodyCapacity;
    if (!fits)
        return false;
    // A copy, so the caller may reuse its buffer after addReport returns.
    reports_.push_back(report.getBytes(0, ReportSize));
    return true;
}

std::optional<HIDTransfer> HIDTransferJoiner::complete() const {
    HIDTransfer transfer = join();
    // The start report announces the length of the whole body; a transfer that lost or gained
    // bytes on the way is dropped.
    const HIDReportFrameStart start(const_cast<unsigned char*>(reports_.front().data()), ReportSize, true);
    if (start.getBodyLength() != transfer.body.size())
        return std::nullopt;
    return transfer;
}

HIDTransfer HIDTransferJoiner::join() const {
    HIDTransfer transfer;
    transfer.reports = reports_;
    for (std::size_t i = 0; i < reports_.size(); ++i) {
        // accept has checked that every data length stays within its report.
        const Buffer report(const_cast<unsigned char*>(reports_[i].data()), ReportSize, true);
        const std::size_t offset = i == 0 ? StartBodyOffset : ReportHeaderSize;
        // Byte 2 is the data length; a first report with data length 61 gives 53 body bytes from
        // offset 11.
        const std::size_t count = report.getByte(2) - (i == 0 ? TransferHeaderSize : 0);
        const std::vector<unsigned char> piece = report.getBytes(offset, count);
        transfer.body.insert(transfer.body.end(), piece.begin(), piece.end());
    }
    const Buffer start(const_cast<unsigned char*>(reports_.front().data()), ReportSize, true);
    // The transfer header starts at byte 3: version, header length, body length in bytes 5 and 6,
    // then protocol id and EMI id.
    transfer.protocolId = start.getByte(7);
    transfer.emiId = start.getByte(8);
    return transfer;
}

}  // namespace vormek::frame::usb
