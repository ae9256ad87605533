// The SDK's own protocol kernel as the module's client over the in-process bus: its transport
// layer connects, gets the T_ACK of each request, receives the numbered answers and acknowledges
// them, so the module is a partner the device services can be tested against.
#include "support/device/CemiLData.h"
#include "support/device/ModuleBus.h"
#include "support/device/SimulatedModule.h"

#include "support/HexBytes.h"

#include "access/core/AccessPacket.h"
#include "connector/QueueConnector.h"
#include "kernel/KernelException.h"
#include "kernel/KernelManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace talvo::test;
using Bytes = std::vector<unsigned char>;

namespace {

// The kernel over the bus's port with its own transport layer.
struct Kernel
{
    explicit Kernel(ModuleBus& bus)
    {
        kernel->init(bus.port(), true);
        kernel->start();
    }
    ~Kernel() { kernel->stop(); }

    void send(const Bytes& tpdu, unsigned short destination = 0x1105, unsigned int timeoutMs = 5000)
    {
        kernel->sendAndWaitForConfirm(std::make_shared<vormek::access::KnxPacket>(
                                          CemiLData::make(CemiLData::Request, 0, destination, false, tpdu).encode()),
            timeoutMs);
    }

    // Sends a numbered request and returns the module's numbered answer as the kernel hands it up,
    // the way a service waits for it: only then is the answer's T_ACK sure to have gone out, while
    // the confirmation alone (the module's T_ACK) may come before the answer reaches the kernel.
    Bytes request(const Bytes& tpdu)
    {
        vormek::connector::ScopedQueueConnectorRxQueue answers(*kernel);
        send(tpdu);
        for (;;) {
            const auto packet = answers.receive(5000);
            if (!packet) {
                ADD_FAILURE() << "no numbered answer within 5 s";
                return {};
            }
            const std::optional<CemiLData> telegram = CemiLData::parse(packet->getBuffer());
            if (telegram && telegram->messageCode == CemiLData::Indication && telegram->source == 0x1105
                && tpdu::isConnectedData(telegram->tpdu))
                return telegram->tpdu;
        }
    }

    std::shared_ptr<vormek::kernel::KernelManager> kernel = std::make_shared<vormek::kernel::KernelManager>();
};

// The TPDUs the module received from the interface, in order.
std::vector<Bytes> receivedTpdus(const SimulatedModule& module)
{
    std::vector<Bytes> tpdus;
    for (const JournalEntry& entry : module.getJournal()) {
        const std::optional<CemiLData> telegram = CemiLData::parse(entry.bytes);
        if (entry.received && telegram && telegram->source == 0x11FF)
            tpdus.push_back(telegram->tpdu);
    }
    return tpdus;
}

TEST(ModuleKernel, ConnectedRequestsAreAcknowledgedBothWays)
{
    ModuleBus bus;
    SimulatedModule module(0x1105);
    bus.attach(module);
    Kernel kernel(bus);

    EXPECT_EQ(tpdu::apciOf(kernel.request(tpdu::connected(0, hexBytes("0300")))), 0x340);
    EXPECT_TRUE(kernel.kernel->hasConnection(0x1105));
    EXPECT_EQ(tpdu::apciOf(kernel.request(tpdu::connected(0, hexBytes("03D1 00 00000000")))), 0x3D2);
    // The kernel acknowledges both numbered answers, each before the next request goes out.
    ASSERT_TRUE(module.waitForJournal([](const std::vector<JournalEntry>& journal) {
        return std::count_if(journal.begin(), journal.end(), [](const JournalEntry& entry) {
            const std::optional<CemiLData> telegram = CemiLData::parse(entry.bytes);
            return entry.received && telegram && tpdu::isAck(telegram->tpdu);
        }) == 2;
    }));
    ASSERT_TRUE(module.waitIdle());
    EXPECT_EQ(receivedTpdus(module),
        (std::vector<Bytes>{{tpdu::Connect}, tpdu::connected(0, hexBytes("0300")), {tpdu::ack(0)},
            tpdu::connected(1, hexBytes("03D1 00 00000000")), {tpdu::ack(1)}}));
    EXPECT_TRUE(module.isConnected());
    EXPECT_EQ(module.getConnectionPartner(), 0x11FF);
}

TEST(ModuleKernel, DroppedAckIsNoConfirmation)
{
    ModuleBus bus;
    SimulatedModule module(0x1105);
    bus.attach(module);
    Faults faults;
    faults.dropAcks = Faults::Always;
    module.setFaults(faults);
    Kernel kernel(bus);
    // The connection stands, but the request is never confirmed.
    EXPECT_THROW(
        kernel.send(tpdu::connected(0, hexBytes("0300")), 0x1105, 200), vormek::kernel::ConfirmTimeoutException);
}

TEST(ModuleKernel, AbsentDeviceIsNegativelyConfirmed)
{
    ModuleBus bus;
    Kernel kernel(bus);
    EXPECT_THROW(kernel.send(hexBytes("0300"), 0x1106), vormek::kernel::NegativeConfirmException);
}

}  // namespace
