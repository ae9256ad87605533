// Device management services end to end through a real KNXnet/IP server: the client's tunnelling
// port and the simulated module are two tunnel clients of one knxd, so every request and answer
// crosses the server (tunnelling request, acknowledgement, L_Data.con) in both directions. Each
// test starts a knxd of its own.
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "services/AuthorizeRequest.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/MemoryRead.h"
#include "services/MemoryWrite.h"
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServiceKeys.h"
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "services/procedures/ReadDeviceId.h"
#include "support/HexBytes.h"
#include "support/Knxd.h"
#include "support/device/CemiLData.h"
#include "support/device/KnxdModuleTest.h"

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace talvo::test
