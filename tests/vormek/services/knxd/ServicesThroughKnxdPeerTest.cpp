// Device management services end to end through a real KNXnet/IP server: the client's tunnelling
// port and the simulated module are two tunnel clients of one knxd, so every request and answer
// crosses the server (tunnelling request, acknowledgement, L_Data.con) in both directions. Each
// test starts a knxd of its own.
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "services/AuthorizeRequest.h"
#include "services/BroadcastService.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/IndividualAddressProgModeRead.h"
#include "services/IndividualAddressProgModeReadSingle.h"
#include "services/MemoryRead.h"
#include "services/MemoryWrite.h"
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServiceKeys.h"
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "services/SwitchProgMode.h"
#include "services/procedures/ReadDeviceId.h"
#include "support/HexBytes.h"
#include "support/Knxd.h"
#include "support/device/CemiLData.h"
#include "support/device/KnxdModuleTest.h"
#include "support/device/ModuleServiceTest.h"

#include <boost/signals2/connection.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace talvo::test {
namespace {

using Bytes = std::vector<unsigned char>;
namespace services = vormek::services;

constexpr unsigned short MaskVersion = 0x07B0;
constexpr unsigned int Level1Key = 0x11223344;
// A property only level 1 may write, one open to all, and a memory block.
constexpr unsigned char ProtectedPid = 60;
constexpr unsigned char OpenPid = 61;
constexpr unsigned short MemoryAddress = 0x4000;

class ServicesThroughKnxd : public KnxdModuleTest
{
protected:
    void prepare() override
    {
        module.setMaskVersion(MaskVersion);
        module.setKey(1, Level1Key);
        module.setProperty(0, OpenPid, hexBytes("00 01 02 03"), 2);
        module.setProperty(0, ProtectedPid, hexBytes("AA BB"), 2);
        module.setPropertyDescription(0, ProtectedPid, 0x04, 1, 15, 1);
        module.setProperty(services::procedures::ReadDeviceId::IdObjectIndex,
            services::procedures::ReadDeviceId::IdPropertyId, identification(), 10);
        module.setMemory(MemoryAddress, hexBytes("10 20 30 40 50 60 70 80"));
    }

    // The maker's identification property: the reference, then device id 0x0C12, variant 3.
    static Bytes identification()
    {
        Bytes value = services::procedures::ReadDeviceId::PropertyReference;
        const Bytes element2 = hexBytes("00 00 0C 12 03 00 00 00 00 00");
        value.insert(value.end(), element2.begin(), element2.end());
        return value;
    }

    services::ServicePort::Ptr servicePort() const { return manager->getServicePort(); }
    // The read of the open property's first element, connection-oriented, on a thread of its own; its
    // outcome is the services' code (0 when answered).
    std::future<int> readConnected(services::PropertyValueRead& read) const
    {
        read.setConnectionOriented(true);
        return std::async(std::launch::async, [this, &read]() -> int {
            try {
                read.call(target(), 0, OpenPid, 1, 1);
                return 0;
            } catch (const services::ServicesException& e) {
                return e.code();
            }
        });
    }
    // The same read, answered at once: not after the module's own 6 s idle time-out, which a
    // connection left to a closed tunnel would cost.
    void expectConnectedReadAtOnce(services::PropertyValueRead& read) const
    {
        read.setConnectionOriented(true);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(read.call(target(), 0, OpenPid, 1, 1));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(read.output().getData(), hexBytes("00 01"));
    }
    // The memory services run as children of another service, with its port and inputs.
    std::unique_ptr<services::DeviceService> memoryParent(bool connectionOriented) const
    {
        auto parent = std::make_unique<services::DeviceService>(servicePort());
        parent->setIndividualAddress(target());
        parent->setConnectionOriented(connectionOriented);
        return parent;
    }
    unsigned short target() const { return attachment->address(); }

    // Whether the module received a telegram from the client's tunnel (or the source given) with
    // this first TPDU byte.
    bool received(unsigned char tpci) const { return received(module.getJournal(), tpci); }
    bool received(const std::vector<JournalEntry>& journal, unsigned char tpci) const
    {
        return received(journal, tpci, port->getTunnelIndividualAddress());
    }
    static bool received(const std::vector<JournalEntry>& journal, unsigned char tpci, unsigned short source)
    {
        for (const JournalEntry& entry : journal) {
            const auto telegram = CemiLData::parse(entry.bytes);
            if (entry.received && telegram && !telegram->tpdu.empty() && telegram->tpdu[0] == tpci &&
                telegram->source == source)
                return true;
        }
        return false;
    }

    enum class Interruption
    {
        Cancel,
        Close,
    };
    static const char* interruptionName(Interruption how) { return how == Interruption::Cancel ? "cancel" : "close"; }
    // What a run cut short may end with: the interruption's own exception, or for a close after a
    // write went out, that the write may have reached the device.
    static void expectInterruption(Interruption how, const ServiceOutcome& outcome)
    {
        if (how == Interruption::Close && outcome.afterWrite)
            EXPECT_EQ(outcome.text.rfind("Outcome unknown, the write may have reached the device: Connection Disconnected", 0),
                      0u) << outcome.text;
        else
            EXPECT_EQ(outcome.code, how == Interruption::Cancel ? 0x2003 : 0x2010) << outcome.text;
    }
    // How many moments of a run the tests that cut runs short try, from its start to its end.
    static constexpr int InterruptionSteps = 24;
    // How long the action takes, uninterrupted.
    template <typename Action>
    static std::chrono::microseconds durationOf(Action&& action)
    {
        const auto start = std::chrono::steady_clock::now();
        action();
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    }
    // Runs the action with a cancel or a close `delay` after its start; then the port is open
    // again, a cancel that came after the run's last call (kept for the next call) is used up, and
    // the run's last telegrams are through (what the kernel makes of an old connection's telegrams
    // that cross a new one is not these tests' business).
    template <typename Action>
    ServiceOutcome interrupted(Interruption how, std::chrono::microseconds delay, Action&& action)
    {
        _runClient = port->getTunnelIndividualAddress();
        auto running = std::async(std::launch::async, [&] { return outcomeOf(action); });
        std::this_thread::sleep_for(delay);
        if (how == Interruption::Cancel)
            servicePort()->cancel();
        else
            port->close();
        const ServiceOutcome outcome = running.get();
        if (!port->isOpen())
            port->open();
        try {
            servicePort()->waitCancellable(0);
        } catch (const services::OperationCancelledException&) {
        }
        module.waitIdle();
        drainDevice(servicePort(), target());
        return outcome;
    }
    // How many requests of the service (APCI under the mask) the module received from the client's
    // tunnel address, and how many answers it sent there: the address given, by default the one of
    // the last interrupted run (a close and an open give the tunnel another one), else the tunnel's.
    std::size_t requested(const std::vector<JournalEntry>& journal, unsigned short apci, unsigned short mask = 0x3FF,
                          unsigned short client = 0) const
    {
        return journalled(journal, true, apci, mask, client);
    }
    std::size_t answered(const std::vector<JournalEntry>& journal, unsigned short apci) const
    {
        return journalled(journal, false, apci, 0x3FF, 0);
    }
    std::size_t journalled(const std::vector<JournalEntry>& journal, bool received, unsigned short apci,
                           unsigned short mask, unsigned short client) const
    {
        const unsigned short address =
            client != 0 ? client : (_runClient != 0 ? _runClient : port->getTunnelIndividualAddress());
        std::size_t count = 0;
        for (const JournalEntry& entry : journal) {
            const auto telegram = CemiLData::parse(entry.bytes);
            if (!telegram || entry.received != received)
                continue;
            const unsigned short partner = received ? telegram->source : telegram->destination;
            if (partner == address &&
                (tpdu::isUnnumberedData(telegram->tpdu) || tpdu::isConnectedData(telegram->tpdu)) &&
                (tpdu::apciOf(telegram->tpdu) & mask) == apci)
                ++count;
        }
        return count;
    }

private:
    unsigned short _runClient = 0;
};

// Connectionless (false) and connection-oriented (true).
class ServicesThroughKnxdMode : public ServicesThroughKnxd, public ::testing::WithParamInterface<bool>
{
};

std::string modeName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Connected" : "Connectionless";
}

TEST_F(ServicesThroughKnxd, ModuleTakesTheAddressOfItsTunnel)
{
    EXPECT_NE(target(), port->getTunnelIndividualAddress());
    EXPECT_EQ(module.getIndividualAddress(), target());
    EXPECT_GE(target(), 0x0002);
}

TEST_F(ServicesThroughKnxd, ReadDeviceIdIdentifiesTheModule)
{
    services::procedures::ReadDeviceId identify(servicePort());
    ASSERT_TRUE(identify.call(target()));
    EXPECT_EQ(identify.state(), services::procedures::ReadDeviceId::StateIdentified);
    EXPECT_EQ(identify.deviceId(), 0x0C12);
    EXPECT_EQ(identify.deviceVariant(), 3);
    EXPECT_TRUE(received(tpdu::Connect));
}

// A module that takes property reads and never answers them: identification goes on with the
// memory, and the programming-mode switch with the memory byte, as after the device's refusal. On
// the wire, over a connection, the read is acknowledged and nothing follows; the module's
// connection time-out or this side's ends the connection with T_Disconnect (both run out at the
// same moment with the module's usual timers), and the memory read opens a new connection. When the
// two T_Disconnects cross, the module's may reach this side after the memory read's T_Connect and
// before its data: that connection ends with nothing of the read sent, and a third carries it.
TEST_F(ServicesThroughKnxd, UnansweredPropertyReadsLeaveItToTheMemory)
{
    constexpr unsigned short ProgModeMemory = 0x0060;
    module.setMemory(services::procedures::ReadDeviceId::IdMemoryAddress,
        services::procedures::ReadDeviceId::MemoryReference);
    module.setMemory(ProgModeMemory, {0x00});
    Faults ignoring;
    ignoring.ignorePropertyReads = true;
    module.setFaults(ignoring);
    module.clearJournal();

    services::procedures::ReadDeviceId identify(servicePort());
    ASSERT_TRUE(identify.call(target()));
    EXPECT_EQ(identify.state(), services::procedures::ReadDeviceId::StateIdentified);
    EXPECT_EQ(identify.deviceId(), services::procedures::ReadDeviceId::MemoryIdentifiedDeviceId);
    auto journal = module.getJournal();
    EXPECT_EQ(requested(journal, 0x3D5), 1u);
    EXPECT_EQ(answered(journal, 0x3D6), 0u);
    EXPECT_EQ(requested(journal, 0x200, 0x3C0), 1u);
    std::size_t connects = 0;
    for (const JournalEntry& entry : journal) {
        const auto telegram = CemiLData::parse(entry.bytes);
        if (entry.received && telegram && telegram->tpdu == Bytes{tpdu::Connect})
            ++connects;
    }
    EXPECT_THAT(connects, ::testing::AnyOf(2u, 3u));

    module.clearJournal();
    services::SwitchProgMode progMode(servicePort());
    ASSERT_TRUE(progMode.call(target(), true, services::SwitchProgMode::RealisationUnknown));
    EXPECT_EQ(progMode.getProperty(services::keys::InputRealisationType).convert<unsigned int>(), 2u);
    EXPECT_EQ(module.getMemory(ProgModeMemory, 1), Bytes{0x81});
    journal = module.getJournal();
    EXPECT_EQ(requested(journal, 0x3D5), 1u);
    EXPECT_EQ(requested(journal, 0x280, 0x3C0), 1u);
}

TEST_P(ServicesThroughKnxdMode, ReadsTheDescriptorPropertiesAndMemory)
{
    services::DeviceDescriptorType0Read descriptor(servicePort());
    descriptor.setConnectionOriented(GetParam());
    ASSERT_TRUE(descriptor.call(target()));
    EXPECT_EQ(descriptor.output().getMaskVersion(), MaskVersion);

    services::PropertyValueRead read(servicePort());
    read.setConnectionOriented(GetParam());
    ASSERT_TRUE(read.call(target(), 0, OpenPid, 2, 1));
    EXPECT_EQ(read.output().getData(), hexBytes("00 01 02 03"));

    const auto parent = memoryParent(GetParam());
    services::MemoryRead memory(*parent);
    ASSERT_TRUE(memory.call(target(), MemoryAddress + 2, 4));
    EXPECT_EQ(memory.output().getData(), hexBytes("30 40 50 60"));

    EXPECT_EQ(received(tpdu::Connect), GetParam());
    EXPECT_EQ(attachment->failedTransmissions(), 0u);
}

TEST_P(ServicesThroughKnxdMode, WritesPropertiesAndMemory)
{
    services::PropertyValueWrite write(servicePort());
    write.setConnectionOriented(GetParam());
    ASSERT_TRUE(write.call(target(), 0, OpenPid, 1, 2, hexBytes("BE EF"), true));
    EXPECT_EQ(module.getProperty(0, OpenPid), hexBytes("00 01 BE EF"));

    const auto parent = memoryParent(GetParam());
    services::MemoryWrite memory(*parent);
    ASSERT_TRUE(memory.call(target(), MemoryAddress, hexBytes("01 02 03"), false, true));
    EXPECT_EQ(module.getMemory(MemoryAddress, 4), hexBytes("01 02 03 40"));
}

TEST_P(ServicesThroughKnxdMode, ProtectedPropertyNeedsAuthorisation)
{
    services::PropertyValueWrite write(servicePort());
    write.setConnectionOriented(GetParam());
    EXPECT_THROW(write.call(target(), 0, ProtectedPid, 1, 1, hexBytes("01 02"), true),
        services::NegativeResponseException);
    EXPECT_EQ(module.getProperty(0, ProtectedPid), hexBytes("AA BB"));
}

INSTANTIATE_TEST_SUITE_P(Modes, ServicesThroughKnxdMode, ::testing::Bool(), modeName);

// A module that repeats its previous answer ahead of the T_ACK of the next request: the repetition
// crosses the server before the request is acknowledged and is never taken for its answer, however
// well it matches.
TEST_F(ServicesThroughKnxd, RepeatedAnswerAheadOfTheAckIsNotTaken)
{
    services::PropertyValueRead read(servicePort());
    read.setConnectionOriented(true);
    ASSERT_TRUE(read.call(target(), 0, OpenPid, 1, 1));
    ASSERT_EQ(read.output().getData(), hexBytes("00 01"));

    // The device now refuses the write; the repeated read answer would echo the bytes written.
    module.setProperty(0, OpenPid, hexBytes("EE EE 02 03"), 2, false);
    Faults repeating;
    repeating.repeatAnswers = true;
    module.setFaults(repeating);
    services::PropertyValueWrite write(servicePort());
    write.setConnectionOriented(true);
    EXPECT_THROW(write.call(target(), 0, OpenPid, 1, 1, hexBytes("00 01"), true), services::NegativeResponseException);
    EXPECT_EQ(module.getProperty(0, OpenPid), hexBytes("EE EE 02 03"));

    services::AuthorizeRequest authorize(servicePort());
    authorize.setConnectionOriented(true);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(authorize.call(target(), Level1Key));
        EXPECT_EQ(authorize.output().getLevel(), 1);
        ASSERT_TRUE(authorize.call(target(), 0x01020304));
        EXPECT_EQ(authorize.output().getLevel(), 15);
    }
    EXPECT_EQ(attachment->failedTransmissions(), 0u);
}

// The reads of the device in programming mode wait their whole time for answers; a close of the
// port ends the wait at once, with the close.
TEST_F(ServicesThroughKnxd, ProgrammingModeReadsEndAtAClose)
{
    module.setProgrammingMode(true);
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "single read" : "read");
        if (!port->isOpen())
            port->open();
        services::BroadcastService parent(servicePort());
        const auto started = std::chrono::steady_clock::now();
        auto reading = std::async(std::launch::async, [&] {
            return outcomeOf([&] {
                if (single)
                    services::IndividualAddressProgModeReadSingle(servicePort()).call(5000);
                else
                    services::IndividualAddressProgModeRead(parent).call(3000);
            });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        port->close();
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(1)), std::future_status::ready);
        const ServiceOutcome outcome = reading.get();
        EXPECT_EQ(outcome.code, 0x2010) << outcome.text;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    }
}

// The procedures cut short by a cancel or a close at many moments: each ends with the cancel or the
// close, or, when that came too late to matter, with its result; never with a result that a
// fallback made of the interruption. A caller told "cancelled" finds the device as it was; a
// write that had gone out says so. The next run after each does its work.
TEST_P(ServicesThroughKnxdMode, ProgrammingModeSwitchCutShort)
{
    constexpr unsigned char ProgModePid = 54;
    for (const bool enable : {true, false}) {
        const unsigned char before = enable ? 0x80 : 0x81;
        const unsigned char after = enable ? 0x81 : 0x80;
        const auto run = [&](services::SwitchProgMode& procedure) {
            module.setProperty(0, ProgModePid, {before}, 1);
            module.clearJournal();
            procedure.setConnectionOriented(GetParam());
            return [&procedure, this, enable] { procedure.call(target(), enable, 0); };
        };
        services::SwitchProgMode timed(servicePort());
        const auto duration = durationOf(run(timed));
        for (const Interruption how : {Interruption::Cancel, Interruption::Close}) {
            for (int step = 0; step <= InterruptionSteps; ++step) {
                const auto delay = duration * step / InterruptionSteps;
                SCOPED_TRACE(testing::Message() << (enable ? "on, " : "off, ") << interruptionName(how) << " "
                                                << delay.count() << " us into it");
                services::SwitchProgMode procedure(servicePort());
                const ServiceOutcome outcome = interrupted(how, delay, run(procedure));
                const auto journal = module.getJournal();
                const auto type = procedure.getProperty(services::keys::InputRealisationType).convert<unsigned int>();
                EXPECT_EQ(requested(journal, 0x200, 0x3C0), 0u) << "a fallback to the memory";
                if (outcome.code == 0) {
                    EXPECT_EQ(module.getProperty(0, ProgModePid), Bytes{after});
                    EXPECT_EQ(type, 1u);
                } else {
                    expectInterruption(how, outcome);
                    EXPECT_EQ(type, 0u) << "learnt from a run that failed";
                    if (outcome.code == 0x2003 && !outcome.afterWrite) {
                        EXPECT_EQ(module.getProperty(0, ProgModePid), Bytes{before}) << "cancelled, yet switched";
                        EXPECT_EQ(requested(journal, 0x3D7), 0u);
                    }
                    // Said of a cancel in the write's turn or a close after the write went out
                    // only, after the read was answered; after a cancel the write may not have left
                    // yet.
                    if (outcome.afterWrite) {
                        EXPECT_GE(answered(journal, 0x3D6), 1u);
                        EXPECT_LE(requested(journal, 0x3D7), 1u);
                    }
                }
                services::SwitchProgMode next(servicePort());
                const ServiceOutcome again = outcomeOf(run(next));
                EXPECT_EQ(again.code, 0) << again.text;
                EXPECT_EQ(module.getProperty(0, ProgModePid), Bytes{after});
            }
        }
    }
}

TEST_F(ServicesThroughKnxd, IdentificationCutShort)
{
    services::procedures::ReadDeviceId timed(servicePort());
    const auto duration = durationOf([&] { timed.call(target()); });
    for (const Interruption how : {Interruption::Cancel, Interruption::Close}) {
        for (int step = 0; step <= InterruptionSteps; ++step) {
            const auto delay = duration * step / InterruptionSteps;
            SCOPED_TRACE(testing::Message() << interruptionName(how) << " " << delay.count() << " us into it");
            services::procedures::ReadDeviceId identify(servicePort());
            const ServiceOutcome outcome = interrupted(how, delay, [&] { identify.call(target()); });
            if (outcome.code == 0) {
                EXPECT_EQ(identify.state(), services::procedures::ReadDeviceId::StateIdentified)
                    << "an interruption taken for a device";
                EXPECT_EQ(identify.deviceId(), 0x0C12);
            } else {
                expectInterruption(how, outcome);
            }
            services::procedures::ReadDeviceId next(servicePort());
            const ServiceOutcome again = outcomeOf([&] { next.call(target()); });
            EXPECT_EQ(again.code, 0) << again.text;
            EXPECT_EQ(next.deviceId(), 0x0C12);
        }
    }
}

TEST_F(ServicesThroughKnxd, AuthorisedConnectionWritesTheProtectedProperty)
{
    services::AuthorizeRequest authorize(servicePort());
    authorize.setConnectionOriented(true);
    ASSERT_TRUE(authorize.call(target(), Level1Key));
    EXPECT_EQ(authorize.output().getLevel(), 1);
    EXPECT_EQ(module.getConnectionLevel(), 1);

    services::PropertyValueWrite write(servicePort());
    write.setConnectionOriented(true);
    ASSERT_TRUE(write.call(target(), 0, ProtectedPid, 1, 1, hexBytes("01 02"), true));
    EXPECT_EQ(module.getProperty(0, ProtectedPid), hexBytes("01 02"));
}

TEST_F(ServicesThroughKnxd, ClosingDisconnectsTheModuleAndTheTunnel)
{
    services::PropertyValueRead read(servicePort());
    read.setConnectionOriented(true);
    ASSERT_TRUE(read.call(target(), 0, OpenPid, 1, 1));
    ASSERT_TRUE(module.isConnected());
    EXPECT_EQ(module.getConnectionPartner(), port->getTunnelIndividualAddress());

    // The kernel ends the transport connection when it stops, before the tunnel goes.
    manager.reset();
    EXPECT_TRUE(module.waitForJournal(
        [&](const std::vector<JournalEntry>& journal) { return received(journal, tpdu::Disconnect); }));
    EXPECT_TRUE(module.waitIdle());
    EXPECT_FALSE(module.isConnected());

    EXPECT_NO_THROW(port->close());
    EXPECT_FALSE(port->isOpen());
    // The server let the channel go: the port connects again and reaches the module.
    port->open();
    manager = std::make_unique<services::ServicePortManager>(port, true);
    services::DeviceDescriptorType0Read descriptor(servicePort());
    ASSERT_TRUE(descriptor.call(target()));
    EXPECT_EQ(descriptor.output().getMaskVersion(), MaskVersion);
}

// The port closed while a connection-oriented request waits for its answer: the transport
// connection ends with T_Disconnect while the tunnel still carries it, the request ends with the
// disconnect, the module serves the reopened port at once (not after its own 6 s idle time-out),
// and the old connection is never ended again from the new tunnel's address.
TEST_F(ServicesThroughKnxd, ClosingMidRequestEndsTheConnectionBeforeTheTunnel)
{
    Faults silent;
    silent.dropAnswers = Faults::Always;
    module.setFaults(silent);
    const unsigned short oldAddress = port->getTunnelIndividualAddress();
    services::PropertyValueRead read(servicePort());
    read.setProperty(services::keys::InputTimeout, 60000U);
    auto request = readConnected(read);
    ASSERT_TRUE(module.waitForJournal([&](const std::vector<JournalEntry>& journal) {
        return received(journal, tpdu::Connect, oldAddress) && journal.size() >= 3;
    }));
    ASSERT_TRUE(module.isConnected());

    port->close();
    EXPECT_TRUE(module.waitForJournal(
        [&](const std::vector<JournalEntry>& journal) { return received(journal, tpdu::Disconnect, oldAddress); }));
    EXPECT_TRUE(module.waitIdle());
    EXPECT_FALSE(module.isConnected());
    ASSERT_EQ(request.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(request.get(), 0x2010);

    module.setFaults(Faults());
    module.clearJournal();
    port->open();
    services::PropertyValueRead again(servicePort());
    expectConnectedReadAtOnce(again);
    const auto journal = module.getJournal();
    for (const unsigned short source : {oldAddress, port->getTunnelIndividualAddress()})
        EXPECT_FALSE(received(journal, tpdu::Disconnect, source)) << "a stale T_Disconnect from " << source;
}

// A close that lands at any moment of a connection-oriented request's first 20 ms, also while its
// T_Connect is on its way: the module is never left connected (it would turn every other client
// away until its own 6 s idle time-out), and the request ends answered or disconnected, never as
// refused by the device. Another user of the link that takes its time to end its own business
// (a second kernel waits up to 250 ms for its T_Disconnects) holds the close after this kernel
// learnt of it, so the request's T_Connect also falls between the two.
TEST_F(ServicesThroughKnxd, ClosingAsARequestStartsLeavesNoConnectionBehind)
{
    const boost::signals2::scoped_connection neighbour = port->getLinkEndSignal().connect([](bool linkUp) {
        if (linkUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    for (int delayMs = 0; delayMs <= 20; ++delayMs) {
        SCOPED_TRACE("close " + std::to_string(delayMs) + " ms into the request");
        if (!port->isOpen())
            port->open();
        module.clearJournal();
        const unsigned short own = port->getTunnelIndividualAddress();
        services::PropertyValueRead read(servicePort());
        auto request = readConnected(read);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        port->close();
        ASSERT_EQ(request.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        const int code = request.get();
        EXPECT_TRUE(code == 0 || code == 0x2010) << std::hex << "0x" << code;
        if (received(module.getJournal(), tpdu::Connect, own)) {
            EXPECT_TRUE(module.waitForJournal(
                [&](const std::vector<JournalEntry>& journal) { return received(journal, tpdu::Disconnect, own); },
                std::chrono::seconds(2)));
        }
        EXPECT_TRUE(module.waitIdle());
        EXPECT_FALSE(module.isConnected());
    }

    port->open();
    services::PropertyValueRead next(servicePort());
    expectConnectedReadAtOnce(next);
}

// After a close and an open the server gives the client's tunnel another individual address. The
// module's late T_ACK to the earlier one (here every T_ACK of it goes there) acknowledges nothing
// of the new connection: its data is repeated and, never acknowledged, the memory write (without
// read-back) ends as one whose outcome is unknown, not as done.
TEST_F(ServicesThroughKnxd, ALateAckToTheEarlierTunnelAddressAcknowledgesNothing)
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
    const auto parent = memoryParent(true);
    services::MemoryWrite write(*parent);
    write.setProperty(services::keys::InputVerifyPrincipleWritting, false);
    try {
        write.call(target(), MemoryAddress, hexBytes("01 02 03"), false, false);
        ADD_FAILURE() << "taken as done on an acknowledgement to another address";
    } catch (const services::WriteOutcomeUnknownException& e) {
        EXPECT_EQ(e.code(), 0x2011);
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << e.className() << ": " << e.displayText();
    }
    EXPECT_GE(requested(module.getJournal(), 0x280, 0x3C0, port->getTunnelIndividualAddress()), 2u)
        << "the data was never repeated";
}

// A module that carries out a property write on an authorized connection and ends the connection
// in place of its T_ACK: the write is not sent again on a new connection (which would lack the
// authorization and be refused), and it ends as one whose outcome is unknown.
TEST_F(ServicesThroughKnxd, AWriteEndedInPlaceOfItsAckIsNotSentAgain)
{
    services::AuthorizeRequest authorize(servicePort());
    authorize.setConnectionOriented(true);
    ASSERT_TRUE(authorize.call(target(), Level1Key));
    ASSERT_EQ(authorize.output().getLevel(), 1);
    ASSERT_TRUE(module.waitIdle());

    Faults ending;
    ending.disconnectInsteadOfAck = 1;
    module.setFaults(ending);
    module.clearJournal();
    services::PropertyValueWrite write(servicePort());
    write.setConnectionOriented(true);
    try {
        write.call(target(), 0, ProtectedPid, 1, 1, hexBytes("CC DD"), true);
        ADD_FAILURE() << "told as done";
    } catch (const services::WriteOutcomeUnknownException& e) {
        EXPECT_EQ(e.displayText(), "Outcome unknown, the write may have reached the device: Connection "
                                  "Disconnected: The device ended the connection");
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << e.className() << ": " << e.displayText();
    }
    EXPECT_EQ(module.getProperty(0, ProtectedPid), hexBytes("CC DD"));
    ASSERT_TRUE(module.waitIdle());
    EXPECT_EQ(requested(module.getJournal(), 0x3D7, 0x3FF, port->getTunnelIndividualAddress()), 1u);
}

// A fresh connection on which the module answers the write's data otherwise than with its T_ACK.
// Its T_Disconnect in place of the T_ACK may have crossed the T_Connect, so the data is repeated at
// once on the same connection; the module, which has ended the connection (after carrying the write
// out, or without taking it), answers the repetition with T_Disconnect, and the write ends as one
// whose outcome is unknown: its late T_ACK acknowledges nothing, also when it comes right after the
// T_Disconnect. A T_Disconnect of an earlier connection that crossed the T_Connect and comes ahead
// of the T_ACK: the module took the data and acknowledges the repetition too, and the write is done
// (the repetition only acknowledged). An answer ahead of the T_ACK is not taken on a fresh
// connection; the module sends it again, and the write is done.
TEST_F(ServicesThroughKnxd, AFreshConnectionAnsweredOtherwiseThanWithTheAck)
{
    struct Case
    {
        const char* name;
        std::function<void(Faults&)> fault;
        std::size_t requests;
        bool written;
        Bytes value;
    };
    const Bytes written = hexBytes("CC DD 02 03");
    const Case cases[] = {
        {"T_Disconnect in place of the T_ACK, and a late T_ACK",
         [](Faults& f) {
             f.disconnectInsteadOfAck = 1;
             f.lateAck = std::chrono::milliseconds(1000);
         },
         2, false, written},
        {"T_Disconnect in place of the T_ACK without taking the data, and at once a late T_ACK",
         [](Faults& f) {
             f.disconnectInsteadOfAck = 1;
             f.notCarriedOut = true;
             f.lateAck = std::chrono::milliseconds(0);
         },
         2, false, hexBytes("00 01 02 03")},
        {"a crossing T_Disconnect ahead of the T_ACK", [](Faults& f) { f.disconnectAheadOfAck = 1; }, 2, true, written},
        {"answer ahead of the T_ACK", [](Faults& f) { f.answerAheadOfAck = true; }, 1, true, written},
    };
    // The module sends an unacknowledged answer again soon.
    module.setTimeouts(std::chrono::milliseconds(500), std::chrono::seconds(20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh connection for each: the one before ends with the service port manager.
        manager.reset();
        manager = std::make_unique<services::ServicePortManager>(port, true);
        module.setProperty(0, OpenPid, hexBytes("00 01 02 03"), 2);
        Faults faults;
        c.fault(faults);
        module.setFaults(faults);
        module.clearJournal();
        services::PropertyValueWrite write(servicePort());
        write.setConnectionOriented(true);
        try {
            write.call(target(), 0, OpenPid, 1, 1, hexBytes("CC DD"), true);
            EXPECT_TRUE(c.written) << "told as done";
        } catch (const services::WriteOutcomeUnknownException& e) {
            EXPECT_FALSE(c.written) << e.displayText();
            EXPECT_EQ(e.displayText(), "Outcome unknown, the write may have reached the device: Connection "
                                  "Disconnected: The device ended the connection");
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << e.className() << ": " << e.displayText();
        }
        EXPECT_EQ(module.getProperty(0, OpenPid), c.value);
        // The late T_ACK is through.
        ASSERT_TRUE(module.waitIdle());
        EXPECT_EQ(requested(module.getJournal(), 0x3D7, 0x3FF, port->getTunnelIndividualAddress()), c.requests);
    }
}

}  // namespace
}  // namespace talvo::test
