// Arbitrary bytes as a stream of received HID reports: the joiner must never read past a report,
// and every transfer it hands back must split into reports that join to the same body again.
#include "frame/FrameException.h"
#include "frame/usb/HIDReport.h"
#include "frame/usb/HIDTransfer.h"
#include "utility/PropertyCollection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace vormek::frame;
using namespace vormek::frame::usb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    HIDTransferJoiner joiner;
    // The first byte picks a report length so that short and long reads are tried too.
    const std::size_t step = size > 0 && (bytes[0] & 0x80) ? 1 + bytes[0] % 70 : ReportSize;
    for (std::size_t offset = 0; offset < size; offset += step) {
        const std::size_t length = std::min(step, size - offset);
        const Buffer report(bytes.data() + offset, length, true);
        if (isHidReportValid(report)) {
            vormek::utility::PropertyCollection properties;
            hidReportToProperties(properties, report);
        }
        const auto transfer = joiner.addReport(report);
        if (!transfer)
            continue;
        if (transfer->body.empty() || transfer->body.size() > MaximumTransferBody)
            std::abort();
        HIDTransferJoiner again;
        std::optional<HIDTransfer> joined;
        for (const HIDReportFrame& piece : splitTransfer(transfer->body, transfer->protocolId, transfer->emiId))
            joined = again.addReport(piece);
        if (!joined || joined->body != transfer->body)
            std::abort();
    }
    return 0;
}
