// The SDK's transport connections to the simulated module through a real KNXnet/IP server: the
// client's tunnelling port and the module are two tunnel clients of one knxd, so the telegrams of
// an ended connection (the module's T_ACK and answer of a request given up, its T_Disconnect of an
// idle connection) arrive with the server's delays, also while the next connection begins. The next
// request must be answered every time. Each test starts a knxd of its own.
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServicesException.h"
#include "support/CancelledRequest.h"
#include "support/HexBytes.h"
#include "support/device/CemiLData.h"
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
constexpr unsigned short PropertyResponseApci = 0x3D6;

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

    // A connection-oriented write of the same element as it stands; the services' code (0 when done).
    int writeValue() const
    {
        services::PropertyValueWrite write(manager->getServicePort());
        write.setConnectionOriented(true);
        try {
            return write.call(attachment->address(), 0, ValuePid, 1, 1, hexBytes("00 01"), true) ? 0 : -1;
        } catch (const services::ServicesException& e) {
            return e.code();
        }
    }

    // The property answers the module sent since its journal was cleared.
    std::size_t answersSent() const
    {
        std::size_t count = 0;
        for (const JournalEntry& entry : module.getJournal())
            count += !entry.received && isPropertyAnswer(entry);
        return count;
    }

    // Whether the journal holds the module's property answer and, after it, this side's T_ACK to the
    // module: it does not send that answer again.
    bool answerAcknowledged(const std::vector<JournalEntry>& journal) const
    {
        bool answered = false;
        for (const JournalEntry& entry : journal) {
            if (!entry.received) {
                answered = answered || isPropertyAnswer(entry);
                continue;
            }
            const auto telegram = CemiLData::parse(entry.bytes);
            if (answered && telegram && telegram->destination == attachment->address() && tpdu::isAck(telegram->tpdu))
                return true;
        }
        return false;
    }

private:
    static bool isPropertyAnswer(const JournalEntry& entry)
    {
        const auto telegram = CemiLData::parse(entry.bytes);
        return telegram && tpdu::isConnectedData(telegram->tpdu)
               && tpdu::apciOf(telegram->tpdu) == PropertyResponseApci;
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
// after the data went out. It is no refusal of the new connection: each request is answered, reads
// and writes taking turns. The module keeps its own acknowledgement time-out of 3 s: its answer,
// which follows its first T_ACK (before its T_ACK of the data's repetition), is taken and
// acknowledged, so it never sends it again. The rounds follow each other at once, so that what the
// module still sends for one connection (the T_ACK of a repetition) may meet the next.
TEST_F(ModuleConnectionThroughKnxd, DisconnectCrossingTheConnectLeavesTheRequestAnswered)
{
    for (int round = 0; round < 20; ++round) {
        // The next request opens a connection of its own.
        manager.reset();
        manager = std::make_unique<services::ServicePortManager>(port, true);
        module.clearJournal();
        Faults crossing;
        crossing.disconnectBeforeConnect = 1;
        module.setFaults(crossing);
        const bool write = round % 2 == 1;
        EXPECT_EQ(write ? writeValue() : readValue(), 0) << "round " << round << (write ? ", write" : ", read");
        EXPECT_TRUE(module.waitForJournal([this](const auto& journal) { return answerAcknowledged(journal); }))
            << "round " << round;
        EXPECT_EQ(answersSent(), 1u) << "round " << round;
    }
}

}  // namespace
}  // namespace talvo::test
