// The SDK's transport connections to the simulated module through a real KNXnet/IP server: the
// client's tunnelling port and the module are two tunnel clients of one knxd, so the telegrams of
// an ended connection (the module's T_ACK and answer of a request given up, its T_Disconnect of an
// idle connection) arrive with the server's delays, also while the next connection begins. The next
// request must be answered every time. Each test starts a knxd of its own.
#include "services/PropertyValueRead.h"
#include "services/ServicesException.h"
#include "support/CancelledRequest.h"
#include "support/HexBytes.h"
#include "support/device/KnxdModuleTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace talvo::test {
namespace {

namespace services = vormek::services;

constexpr unsigned char ValuePid = 61;

class ModuleConnectionThroughKnxd : public KnxdModuleTest
{
protected:
    void prepare() override { module.setProperty(0, ValuePid, hexBytes("00 01 02 03"), 2); }

    // A connection-oriented request of another kind than the one given up, so that the answer of
    // the one can never pass for the other's: the property's first element; the services' code
    // (0 when answered).
    int readValue() const
    {
        services::PropertyValueRead read(manager->getServicePort());
        read.setConnectionOriented(true);
        try {
            if (!read.call(attachment->address(), 0, ValuePid, 1, 1))
                return -1;
            return read.output().getData() == hexBytes("00 01") ? 0 : -2;
        } catch (const services::ServicesException& e) {
            return e.code();
        }
    }
};

// A cancel at any moment of a connection-oriented device descriptor read, also while its
// telegrams are on their way: its connection ends, and the module's T_ACK and answer of it may
// still come while the next request's connection begins. The next request (a property read) is
// answered every time.
TEST_F(ModuleConnectionThroughKnxd, TheRequestAfterACancelIsAnswered)
{
    const auto servicePort = manager->getServicePort();
    int unanswered = 0;
    for (int attempt = 0; attempt < 154 && unanswered < 3; ++attempt) {
        // A request takes 1 to 30 ms here (sanitizers, load): the cancels cover each of its steps.
        const auto delay = std::chrono::microseconds(200 + (attempt % 77) * 250);
        const int first = cancelDescriptorReadAfter(servicePort, attachment->address(), delay);
        EXPECT_TRUE(first == 0 || first == 0x2003) << std::hex << "0x" << first;

        const int next = readValue();
        if (next != 0) {
            ++unanswered;
            ADD_FAILURE() << "attempt " << attempt << " (cancel after " << delay.count() << " us): the next request "
                          << std::hex << "0x" << next;
        }
    }
    EXPECT_EQ(attachment->failedTransmissions(), 0u);
}

// The module's T_Disconnect of its idle connection crossed the next T_Connect (the module sends it
// as it takes the T_Connect): through the server it comes while the connection is confirmed, or
// after the data went out. It is no refusal of the new connection: each request is answered. The
// rounds follow each other at once, so that what the module still sends for one connection (the
// T_ACK of a repetition) may meet the next.
TEST_F(ModuleConnectionThroughKnxd, DisconnectCrossingTheConnectLeavesTheRequestAnswered)
{
    // A crossing T_Disconnect that comes after the data makes the connection repeat the data, and
    // the module's answer that came before the acknowledgement of the repetition counts only when
    // the module sends it again: soon, here.
    module.setTimeouts(std::chrono::milliseconds(500), std::chrono::seconds(6));
    for (int round = 0; round < 20; ++round) {
        // The next request opens a connection of its own.
        manager.reset();
        manager = std::make_unique<services::ServicePortManager>(port, true);
        Faults crossing;
        crossing.disconnectBeforeConnect = 1;
        module.setFaults(crossing);
        EXPECT_EQ(readValue(), 0) << "round " << round;
    }
}

}  // namespace
}  // namespace talvo::test
