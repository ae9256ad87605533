// Individual address read in programming mode: one broadcast A_IndividualAddress_Read, the answers
// collected for the wait time, and the single read that insists on one answer.
#include "support/device/ModuleServiceTest.h"

#include "services/BroadcastService.h"
#include "services/IndividualAddressProgModeRead.h"
#include "services/IndividualAddressProgModeReadSingle.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace talvo::test::extended {
namespace {

using vormek::services::BroadcastService;
using vormek::services::IndividualAddressProgModeRead;
using vormek::services::IndividualAddressProgModeReadSingle;
namespace serviceKeys = vormek::services::keys;

constexpr unsigned short IndividualAddressRead = 0x100;
constexpr unsigned short IndividualAddressResponse = 0x140;
// Wait time in milliseconds for collecting answers. It is well below the single read's default of
// 500.
constexpr unsigned int WaitMs = 200;

class IndividualAddressProgModeReadTest : public ModuleServiceTest
{
protected:
    // The read is built from a broadcast service and takes its inputs, so it runs with that
    // service's defaults.
    std::vector<unsigned short> readAll(unsigned int waitMs = WaitMs)
    {
        BroadcastService parent(servicePort());
        IndividualAddressProgModeRead read(parent);
        read.call(waitMs);
        return read.output().getIndividualAddresses();
    }

    // A second device, attached by the tests that need it.
    SimulatedModule other{OtherDevice};
};

TEST_F(IndividualAddressProgModeReadTest, DefaultsAndTheChildTakesItsParentsInputs)
{
    IndividualAddressProgModeReadSingle single(servicePort());
    EXPECT_EQ(single.getProperty(serviceKeys::ServiceType).convert<std::string>(), "IndividualAddressProgModeReadSingle");
    EXPECT_EQ(single.getProperty(serviceKeys::InputWaitTime).extract<unsigned int>(), 500u);
    EXPECT_EQ(single.output().getIndividualAddress(), 0);

    // Changed on the parent before the child is built, to show that the child takes both values.
    single.setSystemBroadcast(true);
    single.setProperty(serviceKeys::InputHopCount, 3);
    IndividualAddressProgModeRead read(single);
    EXPECT_EQ(read.getProperty(serviceKeys::ServiceType).convert<std::string>(), "IndividualAddressProgModeRead");
    EXPECT_TRUE(read.isSystemBroadcast());
    EXPECT_EQ(read.getProperty(serviceKeys::InputHopCount).convert<int>(), 3);
    // The wait time is also taken from the parent, which is the single read's default of 500.
    EXPECT_EQ(read.getProperty(serviceKeys::InputWaitTime).extract<unsigned int>(), 500u);
    EXPECT_TRUE(read.output().getIndividualAddresses().empty());
}

TEST_F(IndividualAddressProgModeReadTest, NoDeviceInProgrammingMode)
{
    EXPECT_TRUE(readAll().empty());

    IndividualAddressProgModeReadSingle single(servicePort());
    expectServiceFailure<vormek::services::NoDeviceInProgModeException>([&] { single.call(WaitMs); }, 0x2009,
                                                                  "No device in programming mode");
    EXPECT_EQ(single.getProperty(serviceKeys::ServiceErrorCode).convert<int>(), 0x2009);
    // The module saw both requests, as normal broadcasts to 0/0/0, and did not answer.
    const auto reads = requests(IndividualAddressRead);
    ASSERT_EQ(reads.size(), 2u);
    for (const CemiLData& request : reads) {
        EXPECT_TRUE(request.isGroup());
        EXPECT_EQ(request.destination, 0);
        // Bit 0x10 of control1 is set for a normal broadcast and clear for a system broadcast, as
        // the later test checks.
        EXPECT_NE(request.control1 & 0x10, 0) << "normal broadcast";
    }
    EXPECT_TRUE(answers(IndividualAddressResponse).empty());
}

TEST_F(IndividualAddressProgModeReadTest, OneDeviceAnswers)
{
    module.setProgrammingMode(true);
    EXPECT_EQ(readAll(), std::vector<unsigned short>{Target});

    IndividualAddressProgModeReadSingle single(servicePort());
    EXPECT_TRUE(single.call(WaitMs));
    EXPECT_EQ(single.output().getIndividualAddress(), Target);
    // After a successful read the service no longer reports itself as running.
    EXPECT_FALSE(single.getProperty(serviceKeys::ServiceRunning).convert<bool>());
}

TEST_F(IndividualAddressProgModeReadTest, TwoDevicesAnswer)
{
    bus.attach(other);
    module.setProgrammingMode(true);
    other.setProgrammingMode(true);

    std::vector<unsigned short> addresses = readAll();
    // Sorted because the order in which the two answers arrive is not fixed.
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, (std::vector<unsigned short>{Target, OtherDevice}));

    IndividualAddressProgModeReadSingle single(servicePort());
    expectServiceFailure<vormek::services::MoreDevicesInProgModeException>(
        [&] { single.call(WaitMs); }, 0x200A, "More than one device in programming mode");
}

TEST_F(IndividualAddressProgModeReadTest, OneDeviceAnsweringTwiceCountsTwice)
{
    module.setProgrammingMode(true);
    Faults faults;
    // Puts a copy of the answer on the bus and still lets the original go, so the same device
    // answers twice.
    faults.tamperAnswer = [this](Bytes& telegram) {
        bus.inject(telegram);
        return true;
    };
    module.setFaults(faults);

    // Answers are not deduplicated. The same address counted twice makes the single read report
    // more than one device.
    EXPECT_EQ(readAll(), (std::vector<unsigned short>{Target, Target}));
    IndividualAddressProgModeReadSingle single(servicePort());
    expectServiceFailure<vormek::services::MoreDevicesInProgModeException>(
        [&] { single.call(WaitMs); }, 0x200A, "More than one device in programming mode");
}

TEST_F(IndividualAddressProgModeReadTest, OnlyIndividualAddressResponsesAreCollected)
{
    module.setProgrammingMode(true);
    // Before its answer, another tool's A_IndividualAddress_Read and a group telegram pass by; the
    // module's answer to that read is dropped.
    Faults faults;
    // Shared so the handler keeps its count across calls. Only the first answer brings the two
    // extra telegrams, and returning false later drops the module's answer to the injected read.
    auto answers = std::make_shared<int>(0);
    faults.tamperAnswer = [this, answers](Bytes&) {
        if (++*answers > 1)
            return false;
        // Another device's broadcast A_IndividualAddress_Read to group 0. The reader must not take
        // it as an answer.
        bus.inject(CemiLData::make(CemiLData::Indication, 0x1200, 0, true, tpdu::apdu(IndividualAddressRead)).encode());
        // A group telegram to 0x0901 with a different service code. It is neither an answer nor a
        // read.
        bus.inject(CemiLData::make(CemiLData::Indication, 0x1201, 0x0901, true, tpdu::apdu(0x080, {0x01})).encode());
        return true;
    };
    module.setFaults(faults);

    EXPECT_EQ(readAll(), std::vector<unsigned short>{Target});
}

TEST_F(IndividualAddressProgModeReadTest, SystemBroadcastReachesTheDevice)
{
    module.setProgrammingMode(true);
    IndividualAddressProgModeReadSingle single(servicePort());
    single.setSystemBroadcast(true);
    EXPECT_TRUE(single.call(WaitMs));
    EXPECT_EQ(single.output().getIndividualAddress(), Target);

    const auto reads = requests(IndividualAddressRead);
    ASSERT_EQ(reads.size(), 1u);
    // With a system broadcast, bit 0x10 of control1 is clear.
    EXPECT_EQ(reads.front().control1 & 0x10, 0) << "system broadcast";
}

TEST_F(IndividualAddressProgModeReadTest, AnAnswerAfterTheWaitTimeIsNotCollected)
{
    module.setProgrammingMode(true);
    Faults faults;
    // The 400 ms delay is far beyond the 50 ms wait below, so the answer arrives only after the
    // call has returned.
    faults.answerDelay = std::chrono::milliseconds(400);
    module.setFaults(faults);

    BroadcastService parent(servicePort());
    IndividualAddressProgModeRead read(parent);
    read.call(50);
    EXPECT_TRUE(read.output().getIndividualAddresses().empty());
    // The late answer comes and changes nothing.
    ASSERT_TRUE(module.waitForSent(1));
    ASSERT_TRUE(module.waitIdle());
    EXPECT_TRUE(read.output().getIndividualAddresses().empty());
}

TEST_F(IndividualAddressProgModeReadTest, AnUnconfirmedRequestEndsTheRead)
{
    // With no module on the bus, the request gets a negative confirm, and the read ends before any
    // wait.
    bus.detach(module);
    IndividualAddressProgModeReadSingle single(servicePort());
    expectServiceFailure<vormek::services::NegativeConfirmException>(
        [&] { single.call(WaitMs); }, 0x2004, "No response from device (received negative L_Data.con)");
    // Unlike a successful read, this failure leaves the service marked as running.
    EXPECT_TRUE(single.getProperty(serviceKeys::ServiceRunning).convert<bool>());
}

// A cancel or a close during the wait ends both reads at once with its own exception: never with
// the answers of a wait cut short ("no device", or what came so far).
TEST_F(IndividualAddressProgModeReadTest, AWaitCutShortEndsWithItsCause)
{
    module.setProgrammingMode(true);
    struct Case
    {
        const char* name;
        bool single;
        unsigned int waitMs;
        bool close;
        int code;
    };
    // The wait times are well beyond the one-second limit below, so finishing within it shows the
    // interruption ended the wait. Cancel gives 0x2003 and a closed port gives 0x2010.
    const Case cases[] = {
        {"read, cancelled", false, 3000, false, 0x2003},
        {"read, port closed", false, 3000, true, 0x2010},
        {"single read, cancelled", true, 5000, false, 0x2003},
        {"single read, port closed", true, 5000, true, 0x2010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopens the port that the previous case closed.
        if (!bus.port()->isOpen())
            bus.port()->open();
        BroadcastService parent(servicePort());
        // Runs the read on its own thread, returning 0 on success or the code of the exception it
        // raised.
        auto reading = std::async(std::launch::async, [&]() -> int {
            try {
                if (c.single) {
                    IndividualAddressProgModeReadSingle(servicePort()).call(c.waitMs);
                } else {
                    IndividualAddressProgModeRead read(parent);
                    read.call(c.waitMs);
                }
                return 0;
            } catch (const vormek::services::ServicesException& e) {
                return e.code();
            }
        });
        // The module's answer is in by now: the wait is under way.
        ASSERT_TRUE(module.waitForJournal([](const std::vector<JournalEntry>& journal) { return journal.size() >= 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto interrupted = std::chrono::steady_clock::now();
        if (c.close)
            bus.port()->close();
        else
            servicePort()->cancel();
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(1)), std::future_status::ready);
        EXPECT_EQ(reading.get(), c.code);
        // The read must end within 500 ms of the cancel or close, not when its wait time runs out.
        EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::milliseconds(500));
        // Cleared so the next case's journal check counts only its own request and answer.
        module.clearJournal();
    }
}

}  // namespace
}  // namespace talvo::test::extended
