// Arbitrary bytes as a stream of reports read from a KNX USB interface, into the report transport
// and on through the packets the USB port takes from it: every transfer passed on must have come
// with its reports first, and every packet must describe itself without escaping exceptions.
#include "access/usb/UsbPortTransport.h"
#include "utility/PropertyCollection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vormek::access;

namespace {

// The transport without a device below it.
class FuzzTransport : public UsbPortTransport
{
public:
    void open(unsigned int) override {}
    unsigned int getVendorId() override { return 0; }
    unsigned int getProductId() override { return 0; }
    std::string getManufacturerString() override { return {}; }
    std::string getProductString() override { return {}; }
    std::string getSerialNumberString() override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzTransport transport;
    std::size_t reportsSeen = 0;
    transport.getRxPacketSignal().connect([&](vormek::connector::PacketPtr packet) {
        vormek::utility::PropertyCollection description;
        packet->toProperties(description);
        if (std::dynamic_pointer_cast<UsbPacket>(packet)) {
            if (packet->getBuffer().size() != 64)
                std::abort();
            ++reportsSeen;
            return;
        }
        // A transfer comes after its reports.
        if (reportsSeen == 0)
            std::abort();
        reportsSeen = 0;
        if (const auto feature = toDeviceFeaturePacket(packet, false)) {
            std::vector<unsigned char> value;
            feature->getFeatureValue(value);
            if (!feature->getBuffer().empty() && value.size() + 1 != feature->getBuffer().size())
                std::abort();
        } else if (!toKnxPacket(packet, false)) {
            std::abort();
        }
    });
    // The first byte picks a read length, so that short and long reads are tried too.
    const std::size_t step = size > 0 && (data[0] & 0x80) ? 1 + data[0] % 70 : 64;
    std::vector<unsigned char> bytes(data, data + size);
    for (std::size_t offset = 0; offset < size; offset += step)
        transport.onReport(bytes.data() + offset, std::min(step, size - offset));
    return 0;
}
