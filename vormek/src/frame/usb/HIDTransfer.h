// One KNX USB transfer (a KNX telegram or a device-feature service) in HID reports. splitTransfer
// makes the one to five 64-byte reports that carry a body; HIDTransferJoiner takes received
// reports one at a time, follows sequence numbers and packet types, and hands back the body of
// each complete transfer with its protocol id, EMI id and reports. Malformed reports (a
// continuation without data among them) are dropped, a broken transfer is abandoned, and a
// transfer whose joined body differs from the body length of its start report is dropped; no
// report is ever read beyond its 64 bytes. Used on one thread at a time.
#pragma once

#include "frame/Buffer.h"
#include "frame/usb/HIDReportFrame.h"

#include <optional>
#include <vector>

namespace vormek::frame::usb {

constexpr std::size_t MaximumReports = 5;
// 53 + 4 * 61 = 297 body bytes.
constexpr std::size_t MaximumTransferBody = StartBodyCapacity + (MaximumReports - 1) * PartialBodyCapacity;

// The reports that carry the body, in sending order. OutOfBoundsException for a body above
// MaximumTransferBody bytes, which no receiver could take.
std::vector<HIDReportFrame> splitTransfer(const std::vector<unsigned char>& body, unsigned char protocolId,
                                          unsigned char emiId);

struct HIDTransfer {
    unsigned char protocolId = 0;
    unsigned char emiId = 0;
    std::vector<unsigned char> body;
    // The 64 bytes of each report of the transfer, in order.
    std::vector<std::vector<unsigned char>> reports;
};

class HIDTransferJoiner {
public:
    // Takes one received report and returns the transfer that it completes, if any. Buffers that
    // are not 64 bytes long or have another report id are ignored.
    std::optional<HIDTransfer> addReport(const Buffer& bytes);
    // True while a transfer of several reports is being collected.
    bool isCollecting() const { return collecting_; }

private:
    std::optional<HIDTransfer> addIdle(const HIDReportFrame& report);
    // Appends the report when it is the next of the transfer and its data length fits.
    bool accept(const HIDReportFrame& report);
    // The joined transfer when its body has the length that the start report announced.
    std::optional<HIDTransfer> complete() const;
    HIDTransfer join() const;

    std::vector<std::vector<unsigned char>> reports_;
    bool collecting_ = false;
};

}  // namespace vormek::frame::usb
