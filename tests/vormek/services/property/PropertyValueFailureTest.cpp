// Property value exchanges that find no answer: answers that do not belong to the request, lost
// answers, negative confirmations, and a write echo cut short.
#include "PropertyValueFixture.h"

#include "kernel/KernelException.h"
#include "services/ExtendedFunctionPropertyCommand.h"
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServicesException.h"

#include <chrono>
#include <functional>

namespace talvo::test::property {
namespace {

using vormek::services::DeviceErrorException;
using vormek::services::NegativeConfirmException;
using vormek::services::PropertyValueRead;
using vormek::services::PropertyValueWrite;
using vormek::services::ResponseTimeoutException;
using vormek::services::WriteOutcomeUnknownException;

// Offsets in a cEMI L_Data telegram without additional info: source, NPDU length, the APCI's low
// byte, then the property value header and the data.
constexpr std::size_t SourceHigh = 4;
constexpr std::size_t NpduLength = 8;
constexpr std::size_t ApciLow = 10;
constexpr std::size_t CountAndStartHigh = 13;
constexpr std::size_t StartLow = 14;

// A short response wait: nothing is going to match.
constexpr unsigned int ShortTimeoutMs = 300;

std::function<bool(Bytes&)> rewrite(std::function<void(Bytes&)> change)
{
    return [change](Bytes& telegram) {
        change(telegram);
        return true;
    };
}

TEST_F(PropertyValueTest, AnswersThatDoNotBelongToTheRequestEndInATimeout)
{
    struct Case
    {
        const char* name;
        Faults faults;
    };
    std::vector<Case> cases(7);
    cases[0].name = "from another device";
    cases[0].faults.answerSource = OtherDevice;
    cases[1].name = "another start index";
    cases[1].faults.tamperAnswer = rewrite([](Bytes& t) { t.at(StartLow) ^= 0x01; });
    cases[2].name = "another object index";
    cases[2].faults.tamperAnswer = rewrite([](Bytes& t) { t.at(ApciLow + 1) ^= 0x01; });
    cases[3].name = "another property id";
    cases[3].faults.tamperAnswer = rewrite([](Bytes& t) { t.at(ApciLow + 2) ^= 0x01; });
    cases[4].name = "another service";
    cases[4].faults.tamperAnswer = rewrite([](Bytes& t) { t.at(ApciLow) = 0xD7; });
    cases[5].name = "cut inside the header";
    cases[5].faults.tamperAnswer = rewrite([](Bytes& t) {
        t.resize(CountAndStartHigh);
        t.at(NpduLength) = static_cast<unsigned char>(CountAndStartHigh - ApciLow);
    });
    cases[6].name = "length byte 0 with the whole answer behind it";
    cases[6].faults.tamperAnswer = rewrite([](Bytes& t) { t.at(NpduLength) = 0; });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        module.clearJournal();
        module.setFaults(c.faults);
        PropertyValueRead read(servicePort());
        read.setProperty(serviceKeys::InputTimeout, ShortTimeoutMs);
        expectServiceFailure<ResponseTimeoutException>([&] { read.call(Target, TableObject, TablePid, 1, 1); }, 0x2004,
                                                       "No response from device");
        EXPECT_EQ(read.getProperty(serviceKeys::ServiceErrorCode).convert<unsigned int>(), 0x2004u);
        // The module did answer; the answer was not taken.
        EXPECT_TRUE(module.waitForSent(1));
        EXPECT_TRUE(read.isPropertyEmpty(serviceKeys::OutputData));
    }
}

TEST_F(PropertyValueTest, AForeignAnswerDoesNotEndTheWait)
{
    // Right before the module's answer, another device answers the same request with other data.
    Faults faults;
    faults.tamperAnswer = [this](Bytes& telegram) {
        Bytes foreign = telegram;
        foreign.at(SourceHigh) = OtherDevice >> 8;
        foreign.at(SourceHigh + 1) = OtherDevice & 0xFF;
        foreign.back() ^= 0xFF;
        bus.inject(foreign);
        return true;
    };
    module.setFaults(faults);

    PropertyValueRead read(servicePort());
    EXPECT_TRUE(read.call(Target, TableObject, TablePid, 1, 3));
    EXPECT_EQ(read.output().getData(), hexBytes("05 06"));
}

// A write whose answer is lost is told neither as done nor as not done.
TEST_F(PropertyValueTest, LostAnswerLeavesTheWriteUnknown)
{
    Faults faults;
    faults.dropAnswers = Faults::Always;
    module.setFaults(faults);

    PropertyValueWrite write(servicePort());
    write.setProperty(serviceKeys::InputTimeout, ShortTimeoutMs);
    expectServiceFailure<WriteOutcomeUnknownException>(
        [&] { write.call(Target, TableObject, TablePid, 1, 1, hexBytes("AA BB"), true); }, 0x2011,
        "Outcome unknown, the write may have reached the device: No response from device");
    // The write itself reached the device.
    ASSERT_TRUE(module.waitIdle());
    EXPECT_EQ(module.getProperty(TableObject, TablePid), hexBytes("AA BB 03 04 05 06"));
}

TEST_F(PropertyValueTest, LostAnswerOnAConnectionEndsWhenTheConnectionEnds)
{
    // The connected wait would be "input.timeout" + 9000 ms; the device ends its idle connection
    // after 1 s, and that ends the wait at once, as the time-out it is (as when this side ends the
    // connection first, after 6 s: tests/simdevice/ModuleConnectionTest.cpp).
    Faults faults;
    faults.dropAnswers = Faults::Always;
    module.setFaults(faults);
    module.setTimeouts(std::chrono::milliseconds(3000), std::chrono::milliseconds(1000));

    PropertyValueRead read(servicePort());
    read.setConnectionOriented(true);
    read.setProperty(serviceKeys::InputTimeout, 100u);
    const auto start = std::chrono::steady_clock::now();
    expectServiceFailure<ResponseTimeoutException>([&] { read.call(Target, TableObject, TablePid, 1, 1); }, 0x2004,
                                                   "No response from device");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
}

TEST_F(PropertyValueTest, NegativelyConfirmedRequest)
{
    Faults faults;
    faults.refuseLinkAck = true;
    module.setFaults(faults);

    // Answered all the same: the answer counts.
    PropertyValueRead read(servicePort());
    EXPECT_TRUE(read.call(Target, SerialObject, SerialPid, 1, 1));
    EXPECT_EQ(read.output().getData(), hexBytes("00 FA 12 34 56 78"));

    // Not answered: the negative confirmation is what the caller learns.
    faults.dropAnswers = Faults::Always;
    module.setFaults(faults);
    read.setProperty(serviceKeys::InputTimeout, ShortTimeoutMs);
    expectServiceFailure<NegativeConfirmException>([&] { read.call(Target, SerialObject, SerialPid, 1, 1); }, 0x2004,
                                                   "No response from device (received negative L_Data.con)");
}

// A negative L_Data.con says that the interface got no acknowledgement on the line, not that the
// device did not take the request: here it took each write and only its acknowledgement was lost,
// and the answer is lost too. A write is then told neither as done nor as not done (a read keeps
// its failure, above).
TEST_F(PropertyValueTest, NegativelyConfirmedWriteWithoutAnswerHasAnUnknownOutcome)
{
    constexpr unsigned short CountingObject = 0x0011;
    constexpr unsigned short CountingPid = 0x0033;
    int commands = 0;
    module.setExtFunctionProperty(CountingObject, 1, CountingPid, [&commands](bool command, const Bytes&) {
        if (command)
            ++commands;
        return Bytes{0x00};
    });
    Faults faults;
    faults.refuseLinkAck = true;
    faults.dropAnswers = Faults::Always;
    module.setFaults(faults);
    const auto unknown = [](const std::function<void()>& write) {
        expectServiceFailure<WriteOutcomeUnknownException>(
            write, 0x2011,
            "Outcome unknown, the write may have reached the device: No response from device (received negative "
            "L_Data.con)");
    };

    PropertyValueWrite write(servicePort());
    write.setProperty(serviceKeys::InputTimeout, ShortTimeoutMs);
    unknown([&] { write.call(Target, TableObject, TablePid, 1, 1, hexBytes("AA BB"), true); });
    EXPECT_EQ(module.getProperty(TableObject, TablePid), hexBytes("AA BB 03 04 05 06"));

    vormek::services::ExtendedFunctionPropertyCommand command(servicePort());
    command.setProperty(serviceKeys::InputTimeout, ShortTimeoutMs);
    unknown([&] { command.call(Target, CountingObject, 1, CountingPid, hexBytes("01")); });
    ASSERT_TRUE(module.waitIdle());
    EXPECT_EQ(commands, 1);
}

TEST_F(PropertyValueTest, ConnectionTheDeviceDoesNotConfirmIsNotOpened)
{
    Faults faults;
    faults.refuseLinkAck = true;
    module.setFaults(faults);

    PropertyValueWrite write(servicePort());
    write.setConnectionOriented(true);
    // The kernel's code and text, in the services' family: a handler of ServicesException takes it.
    try {
        write.call(Target, TableObject, TablePid, 1, 1, hexBytes("AA BB"), true);
        ADD_FAILURE() << "written";
    } catch (const vormek::services::ServicesException& e) {
        EXPECT_TRUE(dynamic_cast<const vormek::services::ConnectionFailedNoResponseException*>(&e) != nullptr)
            << e.className();
        EXPECT_EQ(e.code(), 0x300A);
        EXPECT_EQ(e.displayText(), "Could not open transport layer connection.\nNo confirm from device.");
    }
    EXPECT_EQ(write.getProperty(serviceKeys::ServiceErrorCode).convert<unsigned int>(), 0x300Au);
    EXPECT_TRUE(requests(apci::PropertyWrite).empty());
    EXPECT_EQ(module.getProperty(TableObject, TablePid), hexBytes("01 02 03 04 05 06"));
}

TEST_F(PropertyValueTest, WriteEchoCutShortIsADeviceError)
{
    Faults faults;
    faults.tamperAnswer = rewrite([](Bytes& t) {
        t.pop_back();
        --t.at(NpduLength);
    });
    module.setFaults(faults);

    PropertyValueWrite write(servicePort());
    expectServiceFailure<DeviceErrorException>(
        [&] { write.call(Target, TableObject, TablePid, 1, 1, hexBytes("AA BB"), true); }, 0x2006,
        "Device error: Data mismatch, get: AA expected: AA BB");
    EXPECT_EQ(write.output().getData(), hexBytes("AA"));
}

}  // namespace
}  // namespace talvo::test::property
