/*
 * Tests the manager that the port hands out. With no protocol set, each operation is logged with
 * its arguments and then refused with ProtocolNotSetException, and an invalid protocol leaves no
 * protocol set. Operations from two threads reach the interface one after the other. When a change
 * of the port's protocol fails, the manager stays on the port's protocol.
 */
#include "LdmTestSupport.h"

#include "support/PortProbes.h"

#include "access/core/Exception.h"
#include "access/core/PortKeys.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace talvo::test::ldm {
namespace {

using namespace vormek::access;

constexpr unsigned int Emi1 = 1;
// Protocol values, which are also or-ed into a supported-protocols mask below.
constexpr unsigned int CEmi = 4;

// A manager whose port has no protocol yet: the tests set the manager's protocol themselves.
class ManagerTest : public testing::Test
{
protected:
    // The interface is opened here, while the port is given no protocol.
    ManagerTest() { interface.open(); }

    LocalDeviceManager& manager() { return port.getLocalDeviceManager(); }

    // readLayer serves as the probe: it is refused with code 0x1025 while no back end is set.
    void expectNoProtocol()
    {
        const auto refused = thrownBy<ProtocolNotSetException>([&] { manager().readLayer(); });
        EXPECT_EQ(refused.code(), 0x1025);
        EXPECT_EQ(refused.message(), "Set a valid protocol, before call the local device manager.");
    }

    ScriptedInterface interface{CEmi};
    // Declared after interface because members are built in declaration order and the port is
    // built from the interface.
    ScriptedPort port{interface};
};

TEST_F(ManagerTest, RefusesEveryOperationWithoutProtocol)
{
    LogCapture log("knx.access.LocalDeviceManager");
    expectNoProtocol();
    // Only the name is logged, because a refused operation writes no done line.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"readLayer"});

    manager().setProtocol(CEmi);
    interface.setProperty(8, 52, hexBytes("00"));
    EXPECT_EQ(manager().readLayer(), 1u);
    // ProtocolNone drops the back end again.
    manager().setProtocol(ProtocolNone);
    expectNoProtocol();
}

TEST_F(ManagerTest, AnInvalidProtocolDropsTheBackEnd)
{
    LogCapture log("knx.access.LocalDeviceManager");
    manager().setProtocol(Emi1);
    // Protocol 3 is refused with code 0x1004 and logged, and it also removes the EMI1 back end set
    // just before.
    const auto invalid = thrownBy<UnsupportedProtocolException>([&] { manager().setProtocol(3); });
    EXPECT_EQ(invalid.code(), 0x1004);
    EXPECT_EQ(invalid.message(), ", protocol (3)");
    EXPECT_EQ(log.count("setProtocol, invalid protocol (3)"), 1);
    expectNoProtocol();
}

TEST_F(ManagerTest, LogsEachOperationWithItsArguments)
{
    LogCapture log("knx.access.LocalDeviceManager");
    // Each call is refused, yet it logs its name and arguments first.
    const auto attempt = [](const std::function<void()>& call) { EXPECT_THROW(call(), ProtocolNotSetException); };
    attempt([&] { manager().writeSerialNumber(hexBytes("01 02 03 04 05 06")); });
    attempt([&] { manager().writeSerialNumber({}); });
    attempt([&] { manager().writeLayer(LayerLink); });
    attempt([&] { manager().writeLayer(LayerNone); });
    attempt([&] { manager().writeProgrammingMode(true); });
    attempt([&] { manager().writeIndividualAddress(0x1105); });
    attempt([&] { manager().writeIndividualAddressKnxNetIp(0x0A01); });
    attempt([&] { manager().writeAdditionalIndividualAddress(2, 0x1203); });
    attempt([&] { manager().writeDeviceName("Ü"); });
    // Bytes appear as spaced hex, layers as number and name, addresses as four hex digits, and
    // booleans as words.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"writeSerialNumber (01 02 03 04 05 06)", "writeSerialNumber ()",
                                                     "writeLayer (1 = Link Layer)", "writeLayer (32768 = None)",
                                                     "writeProgrammingMode (true)", "writeIndividualAddress (0x1105)",
                                                     "writeIndividualAddressKnxNetIp (0x0A01)",
                                                     "writeAdditionalIndividualAddress(index=2, address=0x1203)",
                                                     "writeDeviceName (Ü)"}));

    manager().setProtocol(CEmi);
    interface.setProperty(0, 12, hexBytes("00 C5"));
    EXPECT_EQ(manager().readManufacturerId(), 0x00C5);
    const std::vector<std::string> lines = log.texts();
    // A completed operation adds a done line after its name.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"readManufacturerId", "... readManufacturerId done"}));
}

TEST_F(ManagerTest, OperationsOfTwoThreadsRunOneAfterTheOther)
{
    manager().setProtocol(CEmi);
    interface.setMaskVersion(0x0311);
    interface.setProperty(0, 11, hexBytes("00 C5 01 02 03 04"));
    // A slow interface: without the manager's lock the second request would overtake the answer.
    interface.setAnswerDelay(std::chrono::milliseconds(100));

    std::mutex mutex;
    std::condition_variable go;
    int ready = 0;
    // Barrier: each thread counts itself in and waits until both have arrived, so the two reads
    // start together.
    const auto startTogether = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        ++ready;
        go.notify_all();
        go.wait(lock, [&] { return ready == 2; });
    };
    unsigned int maskVersion = 0;
    Bytes serialNumber;
    std::thread first([&] {
        startTogether();
        maskVersion = manager().readMaskVersion();
    });
    std::thread second([&] {
        startTogether();
        serialNumber = manager().readSerialNumber();
    });
    first.join();
    second.join();

    EXPECT_EQ(maskVersion, 0x0311u);
    EXPECT_EQ(serialNumber, hexBytes("00 C5 01 02 03 04"));
    const std::vector<ScriptedInterface::JournalEntry> journal = interface.getJournal();
    // Two requests and two answers.
    ASSERT_EQ(journal.size(), 4u);
    // Even entries are requests and odd ones are answers, so no request went out before the answer
    // to the previous one came back.
    for (std::size_t i = 0; i < journal.size(); ++i)
        EXPECT_EQ(journal[i].request, i % 2 == 0) << "entry " << i;
}

// The port keeps the protocol in force; a change that failed half-way must not leave the manager
// on another one.
class FollowPortTest : public testing::Test
{
protected:
    FollowPortTest() { setup.interface.setMaskVersion(0x0311); }

    // The port supports cEMI, EMI1 and protocol 2, and it starts on cEMI.
    ScriptedSetup setup{CEmi, CEmi | Emi1 | 2};
};

TEST_F(FollowPortTest, AFailedProtocolWriteLeavesTheManagerOnThePortsProtocol)
{
    LogCapture log("knx.access.LocalDeviceManager");
    // The interface keeps its protocol, so the port reads back 4 after writing 1 and the
    // validation fails.
    setup.interface.setRefuseProtocolChange(true);
    const auto failed = thrownBy<ProtocolWriteValidationException>([&] { setup.port.setProtocol(Emi1); });
    EXPECT_EQ(failed.message(), "write 1, read 4");
    EXPECT_EQ(setup.port.getProtocol(), CEmi);

    setup.interface.clearJournal();
    // The manager still sends a cEMI read (FC) and logs once that it follows the port.
    EXPECT_EQ(setup.manager().readMaskVersion(), 0x0311u);
    EXPECT_EQ(setup.requests(), std::vector<std::string>{"FC 00 00 01 53 10 01"});
    EXPECT_EQ(log.count("following the port"), 1);
}

TEST_F(FollowPortTest, AnInvalidProtocolLeavesTheManagerOnThePortsProtocol)
{
    // 3 is refused by the port, which stays on cEMI, and the manager still reads over cEMI.
    EXPECT_THROW(setup.port.setProtocol(Emi1 | 2), UnsupportedProtocolException);
    EXPECT_EQ(setup.port.getProtocol(), CEmi);
    EXPECT_EQ(setup.manager().readMaskVersion(), 0x0311u);
}

}  // namespace
}  // namespace talvo::test::ldm
