// The SDK's transport connections to the simulated module through a real KNXnet/IP server: the
// client's tunnelling port and the module are two tunnel clients of one knxd, so the telegrams of
// an ended connection (the module's T_ACK and answer of a request given up, its T_Disconnect of an
// idle connection) arrive with the server's delays, also while the next connection begins. The next
// request must be answered every time. Each test starts a knxd of its own.
#include "services/AuthorizeRequest.h"
#include "services/DeviceService.h"
#include "services/MemoryWrite.h"
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "support/device/CemiLData.h"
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
constexpr unsigned int Level1Key = 0x11223344;
constexpr unsigned short Block = 0x1000;

class ModuleConnectionThroughKnxd : public KnxdModuleTest
{
protected:
    void prepare() override
    {
        module.setProperty(0, ValuePid, hexBytes("00 01 02 03"), 2);
        module.setKey(1, Level1Key);
        module.setMemory(Block, hexBytes("00 00 00"));
    }

    // How many connection-oriented data telegrams the module received since its journal was cleared.
    std::size_t dataReceived() const
    {
        std::size_t count = 0;
        for (const JournalEntry& entry : module.getJournal()) {
            const auto telegram = CemiLData::parse(entry.bytes);
            if (entry.received && telegram && tpdu::isConnectedData(telegram->tpdu))
                ++count;
        }
        return count;
    }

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
// after the data went out. It is no refusal of the new connection: each request is answered.
TEST_F(ModuleConnectionThroughKnxd, DisconnectCrossingTheConnectLeavesTheRequestAnswered)
{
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

// After a close and an open the server gives the client's tunnel another individual address. The
// module's late T_ACK to the earlier one (here every T_ACK of it goes there) acknowledges nothing
// of the new connection: its data is repeated and, never acknowledged, the memory write (without
// read-back) ends as one whose outcome is unknown, not as done.
TEST_F(ModuleConnectionThroughKnxd, ALateAckToTheEarlierTunnelAddressAcknowledgesNothing)
{
    const unsigned short earlier = port->getTunnelIndividualAddress();
    manager.reset();
    port->close();
    port->open();
    ASSERT_NE(port->getTunnelIndividualAddress(), earlier);
    manager = std::make_unique<services::ServicePortManager>(port, true);

    Faults astray;
    astray.ackDestination = earlier;
    module.setFaults(astray);
    module.clearJournal();
    services::DeviceService parent(manager->getServicePort());
    parent.setConnectionOriented(true);
    services::MemoryWrite write(parent);
    write.setProperty(services::keys::InputVerifyPrincipleWritting, false);
    try {
        write.call(attachment->address(), Block, hexBytes("01 02 03"), false, false);
        ADD_FAILURE() << "taken as done on an acknowledgement to another address";
    } catch (const services::WriteOutcomeUnknownException& e) {
        EXPECT_EQ(e.code(), 0x2011);
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << e.className() << ": " << e.displayText();
    }
    EXPECT_GE(dataReceived(), 2u) << "the data was never repeated";
}

// A module that carries out a property write on an authorized connection and ends the connection
// in place of its T_ACK: the write is not sent again on a new connection (which would lack the
// authorization and be refused), and it ends as one whose outcome is unknown.
TEST_F(ModuleConnectionThroughKnxd, AWriteEndedInPlaceOfItsAckIsNotSentAgain)
{
    module.setPropertyDescription(0, ValuePid, 0, 2, 15, 1);
    services::AuthorizeRequest authorize(manager->getServicePort());
    authorize.setConnectionOriented(true);
    ASSERT_TRUE(authorize.call(attachment->address(), Level1Key));
    ASSERT_EQ(authorize.output().getLevel(), 1);
    ASSERT_TRUE(module.waitIdle());

    Faults ending;
    ending.disconnectInsteadOfAck = 1;
    module.setFaults(ending);
    module.clearJournal();
    services::PropertyValueWrite write(manager->getServicePort());
    write.setConnectionOriented(true);
    try {
        write.call(attachment->address(), 0, ValuePid, 1, 1, hexBytes("AA BB"), true);
        ADD_FAILURE() << "told as done";
    } catch (const services::WriteOutcomeUnknownException& e) {
        EXPECT_EQ(e.displayText(), "Outcome unknown, the write may have reached the device: Connection Disconnected");
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << e.className() << ": " << e.displayText();
    }
    EXPECT_EQ(module.getProperty(0, ValuePid), hexBytes("AA BB 02 03"));
    ASSERT_TRUE(module.waitIdle());
    EXPECT_EQ(dataReceived(), 1u);
}

}  // namespace
}  // namespace talvo::test
