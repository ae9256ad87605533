// A telegram is one packet shared by the port that reported it, the port's listeners (the bus
// monitor among them), the port's stack and the kernel above it. The time the port stamped on it
// when it reported it is the time it keeps: the stacks publishing it again, on other threads and
// later, leave it as it is. The port's stamp is seen where the port hands a received telegram to
// its stack (the stack's immediate receive signal, which the stack emits before it publishes).
#include "access/core/KnxPort.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/ServicePortManager.h"
#include "stack/core/AbstractStack.h"
#include "support/device/ModuleBus.h"
#include "support/device/SimulatedModule.h"

#include <Poco/Timestamp.h>
#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using vormek::connector::PacketPtr;

constexpr unsigned char LDataInd = 0x29;
constexpr unsigned char LDataCon = 0x2E;

// What the listener saw: each packet with the time stamp it had then.
struct Seen
{
    std::mutex mutex;
    std::vector<std::pair<PacketPtr, Poco::Timestamp>> packets;
};

TEST(PacketTimestampTest, ATelegramKeepsTheTimeItsPortReportedIt)
{
    constexpr unsigned short Module = 0x1105;
    talvo::test::ModuleBus bus;
    talvo::test::SimulatedModule module{Module};
    module.setMaskVersion(0x07B0);
    bus.attach(module);
    const auto seen = std::make_shared<Seen>();
    const boost::signals2::scoped_connection listener =
        bus.port()->getStack()->getImmediateRxSignal().connect([seen](PacketPtr packet) {
            std::lock_guard<std::mutex> lock(seen->mutex);
            seen->packets.emplace_back(packet, packet->getTimestamp());
        });
    {
        vormek::services::ServicePortManager services(bus.port(), true);
        for (int read = 0; read < 5; ++read) {
            vormek::services::DeviceDescriptorType0Read descriptor(services.getServicePort());
            ASSERT_TRUE(descriptor.call(Module));
        }
    }

    // The confirmation and the answer of each read, published by the kernel by now. The answers to
    // the port's own management requests of its open (cEMI M_ messages) can still be on their way
    // to the stack when the listener connects: they are stamped too but are no telegrams to count.
    std::lock_guard<std::mutex> lock(seen->mutex);
    const auto telegrams = std::count_if(seen->packets.begin(), seen->packets.end(), [](const auto& seenPacket) {
        const unsigned char code = seenPacket.first->getBuffer().front();
        return code == LDataInd || code == LDataCon;
    });
    ASSERT_EQ(telegrams, 10);
    for (const auto& [packet, stamped] : seen->packets)
        EXPECT_EQ(packet->getTimestamp().epochMicroseconds(), stamped.epochMicroseconds())
            << "message code " << static_cast<int>(packet->getBuffer().front());
}

}  // namespace
