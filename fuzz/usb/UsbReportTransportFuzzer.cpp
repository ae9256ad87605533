// Arbitrary bytes as a stream of reports read from a KNX USB interface, into the report transport
// and on into the receive path of a USB port over EMI1 or cEMI (conversion, bus-state reports,
// indications, the port's stack): every transfer passed on must have come with its reports first,
// and every packet must describe itself without escaping exceptions.
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortTransport.h"
#include "utility/PropertyCollection.h"

#include <Poco/Logger.h>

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

// A USB port on the transport, opened once without the interface set-up.
class FuzzPort : public UsbPort
{
public:
    explicit FuzzPort(std::shared_ptr<FuzzTransport> transport)
        : _transport(std::move(transport))
    {
    }

protected:
    void openImpl() override { setTransport(_transport); }
    void closeImpl() override { setTransport(nullptr); }

private:
    std::shared_ptr<FuzzTransport> _transport;
};

struct Road
{
    std::shared_ptr<FuzzTransport> transport = std::make_shared<FuzzTransport>();
    std::shared_ptr<FuzzPort> port = std::make_shared<FuzzPort>(transport);
    std::size_t reportsSeen = 0;

    Road()
    {
        Poco::Logger::root().setLevel(Poco::Message::PRIO_FATAL);
        port->setProperty("knx.auto_reinitialize_after_reset", false);
        port->open();
        transport->getRxPacketSignal().connect([this](vormek::connector::PacketPtr packet) { check(packet); });
    }

    void check(const vormek::connector::PacketPtr& packet)
    {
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
    }

    // A complete transfer of an unknown protocol: whatever the last input left half joined is
    // dropped, so each input starts from the idle state.
    void reset()
    {
        unsigned char report[64] = {1, 0x13, 9, 0, 8, 0, 1, 0x7E};
        transport->onReport(report, sizeof report);
        reportsSeen = 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Road road;
    road.reset();
    // The first byte also picks the protocol the port converts from.
    road.port->setProperty("knx.protocol", size > 0 && (data[0] & 0x40) ? 1u : 4u);
    road.port->setProperty("knx.layer", size > 0 && (data[0] & 0x20) ? 2u : 1u);
    // The first byte picks a read length, so that short and long reads are tried too.
    const std::size_t step = size > 0 && (data[0] & 0x80) ? 1 + data[0] % 70 : 64;
    std::vector<unsigned char> bytes(data, data + size);
    for (std::size_t offset = 0; offset < size; offset += step)
        road.transport->onReport(bytes.data() + offset, std::min(step, size - offset));
    return 0;
}
