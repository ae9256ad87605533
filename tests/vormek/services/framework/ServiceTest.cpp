/*
 * Tests for the service base classes: the properties each class starts with, the input check, the
 * run cycle, and how errors are recorded. They also cover how a base service takes results from
 * its execute function, how inputs are copied, how port calls fail without a port, the typed
 * output view, and how frames are addressed. ScriptedService lets a test script check and execute,
 * and it records every notification state and error the signals emit. The tests expect a run to
 * notify 0 at start and 2 at finish, with 1 in between when the cancel flag is set.
 */
#include "knx/ApplicationScaffolds.h"
#include "knx/Tpdu.h"
#include "services/BroadcastService.h"
#include "services/DeviceService.h"
#include "services/ServiceKeys.h"
#include "services/ServiceOutput.h"
#include "services/ServicesException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace services = vormek::services;
namespace keys = vormek::services::keys;
using Poco::Dynamic::Var;

namespace {

// A device service whose check and execute a test scripts, recording the notifications and errors.
class ScriptedService : public services::DeviceService
{
public:
    // Runs after the base check, so an input the base check refuses throws before this script is
    // reached.
    std::function<void()> onCheck;
    // When unset, execute returns false without touching any property.
    std::function<bool(ScriptedService&)> onExecute;
    std::vector<int> notifications;
    std::vector<std::pair<int, std::string>> errors;

    ScriptedService()
        : DeviceService(nullptr)
    {
        // Connected in the constructor, before any run, so each test sees every state and error
        // from the service's first call onwards.
        notificationSignal().connect([this](int state) { notifications.push_back(state); });
        errorSignal().connect([this](int code, const std::string& text) { errors.emplace_back(code, text); });
    }

    void check() override
    {
        // The base check comes first so the device's own input rules (address, APDU length) still
        // apply; the failed-check test relies on this to throw before execute runs.
        DeviceService::check();
        if (onCheck)
            onCheck();
    }
    bool execute() override { return onExecute ? onExecute(*this) : false; }
};

}  // namespace

// Each class reports its own ServiceType string; the loop then checks, through base pointers, the
// defaults that all three classes share.
TEST(Service, DefaultsOfEachClass)
{
    const services::Service service(nullptr);
    const services::DeviceService device(nullptr);
    const services::BroadcastService broadcast(nullptr);
    EXPECT_EQ(service.getStringProperty(keys::ServiceType), "Service");
    EXPECT_EQ(device.getStringProperty(keys::ServiceType), "DeviceService");
    EXPECT_EQ(broadcast.getStringProperty(keys::ServiceType), "BroadcastService");
    for (const services::Service* s : {&service, static_cast<const services::Service*>(&device),
                                       static_cast<const services::Service*>(&broadcast)}) {
        EXPECT_EQ(s->getProperty(keys::InputTimeout).extract<unsigned int>(), 1000u);
        EXPECT_EQ(s->getProperty(keys::InputHopCount).extract<int>(), 6);
        EXPECT_FALSE(s->getProperty(keys::ServiceRunning).extract<bool>());
        EXPECT_FALSE(s->getProperty(keys::ServiceCancel).extract<bool>());
        // convert rather than extract, so the check does not depend on which integer type holds
        // the error code.
        EXPECT_EQ(s->getProperty(keys::ServiceErrorCode).convert<int>(), 0);
        // Only checks that the start timestamp holds a Poco::Timestamp, not what its value is.
        EXPECT_NO_THROW(s->getProperty(keys::ServiceStartTimestamp).extract<Poco::Timestamp>());
    }
    // Device defaults: address 0x1101 and a maximum APDU length of 15, which is the lowest value
    // the check accepts.
    EXPECT_EQ(device.getProperty(keys::InputIndividualAddress).extract<unsigned short>(), 0x1101);
    EXPECT_EQ(device.getProperty(keys::InputMaxApduLength).extract<unsigned short>(), 15);
    EXPECT_FALSE(device.getProperty(keys::InputConnectionOriented).extract<bool>());
    EXPECT_FALSE(broadcast.getProperty(keys::InputSystemBroadcast).extract<bool>());
}

// The valid APDU range is 15 to 254 inclusive, so 14 and 255 are the first refused values. Address
// zero is refused both as a number and as its dotted string form.
TEST(Service, CheckRefusesAddressZeroAndApduLengthOutOfRange)
{
    const struct
    {
        Var address;
        unsigned short maxApdu;
        std::string message;  // empty: passes
    } rows[] = {
        {Var(static_cast<unsigned short>(0x1101)), 15, ""},
        {Var(static_cast<unsigned short>(0x1101)), 254, ""},
        {Var(static_cast<unsigned short>(0x1101)), 14, "input.MaxApduLength (valid range = 15 - 254)"},
        {Var(static_cast<unsigned short>(0x1101)), 255, "input.MaxApduLength (valid range = 15 - 254)"},
        {Var(static_cast<unsigned short>(0)), 15, "input.IndividualAddress"},
        {Var(std::string("0.0.0")), 15, "input.IndividualAddress"},
    };
    for (const auto& row : rows) {
        // Names the row in the failure output, because the loop gives no other clue which row
        // failed.
        SCOPED_TRACE(row.address.toString() + " " + std::to_string(row.maxApdu));
        // A fresh service for each row keeps one row's settings from reaching the next.
        services::DeviceService service(nullptr);
        service.setProperty(keys::InputIndividualAddress, row.address);
        service.setMaxApduLength(row.maxApdu);
        if (row.message.empty()) {
            EXPECT_NO_THROW(service.check());
            continue;
        }
        try {
            service.check();
            // FAIL is fatal and returns from the test body, so a row that is accepted stops the
            // remaining rows.
            FAIL() << "accepted";
        } catch (const services::InvalidInputParameterException& e) {
            // Every refusal carries code 0x2005; message() holds only the key and range, while the
            // name is added in displayText.
            EXPECT_EQ(e.code(), 0x2005);
            EXPECT_EQ(e.message(), row.message);
        }
    }
}

// A run clears earlier outputs before execute: the key stays but its value is empty. The running
// flag is true during execute and false afterwards.
TEST(Service, SuccessfulRunNotifiesStartAndFinishAndClearsOldResults)
{
    ScriptedService service;
    service.setProperty("output.Data", 7);
    bool outputEmptyDuringExecute = false;
    service.onExecute = [&](ScriptedService& s) {
        // Both conditions together show the key is kept with an empty value rather than removed.
        outputEmptyDuringExecute = s.isPropertyEmpty("output.Data") && s.hasProperty("output.Data");
        EXPECT_TRUE(s.getProperty(keys::ServiceRunning).extract<bool>());
        s.setProperty("output.Data", 8);
        return true;
    };
    EXPECT_TRUE(service.run());
    EXPECT_TRUE(outputEmptyDuringExecute);
    EXPECT_EQ(service.notifications, (std::vector<int>{0, 2}));
    EXPECT_FALSE(service.getProperty(keys::ServiceRunning).extract<bool>());
    EXPECT_EQ(service.getProperty(keys::ServiceErrorCode).convert<int>(), 0);
    // ServiceOutput reads the exact stored type; 8 was stored as int here.
    EXPECT_EQ(services::ServiceOutput(service).get<int>("output.Data"), 8);
    EXPECT_TRUE(service.errors.empty());
}

// Setting ServiceCancel inside execute inserts notification 1 between start (0) and finish (2).
TEST(Service, CancelSetDuringExecuteAddsNotificationOne)
{
    ScriptedService service;
    service.onExecute = [](ScriptedService& s) {
        s.setProperty(keys::ServiceCancel, true);
        return true;
    };
    service.run();
    EXPECT_EQ(service.notifications, (std::vector<int>{0, 1, 2}));
    service.notifications.clear();
    // With no script, execute returns false, yet the finish notification 2 is still expected.
    service.onExecute = nullptr;
    service.run();
    EXPECT_EQ(service.notifications, (std::vector<int>{0, 2})) << "start resets the cancel flag";
}

// Two passes: an APDU length of 14 makes check throw before execute runs; otherwise execute throws
// a timeout. In both, run rethrows, records the code and one error, sends only the start
// notification, and leaves the running flag set.
TEST(Service, FailedCheckOrExecuteIsRecordedThrownAndLeavesTheServiceRunning)
{
    for (const bool inCheck : {true, false}) {
        SCOPED_TRACE(inCheck ? "check" : "execute");
        ScriptedService service;
        bool executed = false;
        if (inCheck)
            service.setMaxApduLength(14);
        service.onExecute = [&](ScriptedService&) -> bool {
            executed = true;
            throw services::ResponseTimeoutException();
        };
        EXPECT_THROW(service.run(), services::ServicesException);
        EXPECT_EQ(executed, !inCheck);
        const int code = inCheck ? 0x2005 : 0x2004;
        // The recorded text is the display text, which joins the exception's name and message with
        // ": ".
        const std::string text = inCheck ? "Invalid input parameter: input.MaxApduLength (valid range = 15 - 254)"
                                         : "No response from device";
        EXPECT_EQ(service.getProperty(keys::ServiceErrorCode).convert<int>(), code);
        ASSERT_EQ(service.errors.size(), 1u);
        EXPECT_EQ(service.errors[0], std::make_pair(code, text));
        EXPECT_EQ(service.notifications, std::vector<int>{0});
        EXPECT_TRUE(service.getProperty(keys::ServiceRunning).extract<bool>());
    }
}

// An error code of 0 is replaced by 0x2000, both in the property and in the emitted error.
TEST(Service, ErrorCodeZeroIsRecordedAsServicesCode)
{
    ScriptedService service;
    service.setError(0, "whatever");
    EXPECT_EQ(service.getProperty(keys::ServiceErrorCode).convert<unsigned int>(), 0x2000u);
    EXPECT_EQ(service.errors.at(0).first, 0x2000);
}

// Throwing slots are connected after the recording ones; setError and run must still complete and
// clear the running flag.
TEST(Service, ThrowingSlotsNeverBreakTheCycle)
{
    ScriptedService service;
    service.notificationSignal().connect([](int) { throw std::runtime_error("slot"); });
    service.errorSignal().connect([](int, const std::string&) { throw std::runtime_error("slot"); });
    EXPECT_NO_THROW(service.setError(5, "x"));
    EXPECT_TRUE(service.run());
    EXPECT_FALSE(service.getProperty(keys::ServiceRunning).extract<bool>());
}

TEST(Service, BaseExecuteRunsTheFunctionAndTakesItsResults)
{
    services::Service service(nullptr);
    std::vector<std::string> before;
    // A snapshot of the keys under the empty root, compared after a function-less execute to show
    // that such an execute adds nothing.
    service.getKeys("", before);
    EXPECT_FALSE(service.execute());
    std::vector<std::string> after;
    service.getKeys("", after);
    EXPECT_EQ(before, after);

    // The function fills a separate results collection, which execute then moves into the
    // service's properties.
    service.setExecuteFunction([](services::Service&, vormek::utility::PropertyCollection& results) {
        results.setProperty("output.Level", static_cast<unsigned char>(3));
        return true;
    });
    int changes = 0;
    service.changeSignal().connect([&](const std::string&, const Var&) { ++changes; });
    EXPECT_TRUE(service.execute());
    EXPECT_EQ(service.getProperty("output.Level").extract<unsigned char>(), 3);
    // Taking the results over does not fire changeSignal.
    EXPECT_EQ(changes, 0);
}

// copyInputs copies every input.* key, including ones no class defines such as input.Extra, but no
// outputs. The child keeps its own ServiceType.
TEST(Service, CopyInputsTakesOnlyInputs)
{
    services::DeviceService parent(nullptr);
    parent.setIndividualAddress(0x1234);
    parent.setProperty(keys::InputTimeout, 3000U);
    parent.setProperty("input.Extra", std::string("x"));
    parent.setProperty("output.Data", 1);
    services::DeviceService child(nullptr);
    services::Service::copyInputs(parent, child);
    EXPECT_EQ(child.getIndividualAddress(), 0x1234);
    EXPECT_EQ(child.getTimeout(), 3000u);
    EXPECT_EQ(child.getStringProperty("input.Extra"), "x");
    EXPECT_FALSE(child.hasProperty("output.Data"));
    EXPECT_EQ(child.getStringProperty(keys::ServiceType), "DeviceService");
}

// With a null port, both getServicePort and usableApduLength throw ServicePortNotSetException with
// code 0x2002.
TEST(Service, WithoutPortThePortOperationsThrow)
{
    services::DeviceService service(nullptr);
    EXPECT_FALSE(service.servicePortPtr());
    for (const auto& call : std::vector<std::function<void()>>{[&] { service.getServicePort(); },
                                                               [&] { service.usableApduLength(); }}) {
        try {
            call();
            FAIL() << "no exception";
        } catch (const services::ServicePortNotSetException& e) {
            EXPECT_EQ(e.code(), 0x2002);
        }
    }
}

// The view is built before any property is set, so it reads the service's current values. A
// missing key throws InvalidAccessException, and a value of another type throws BadCastException
// rather than being converted.
TEST(Service, OutputViewReadsExactTypes)
{
    services::Service service(nullptr);
    const services::ServiceOutput output(service);
    EXPECT_THROW(output.get<unsigned short>("output.Missing"), Poco::InvalidAccessException);
    service.setProperty("output.Address", 5);
    EXPECT_THROW(output.get<unsigned short>("output.Address"), Poco::BadCastException);
    service.setProperty("output.Address", static_cast<unsigned short>(5));
    EXPECT_EQ(output.get<unsigned short>("output.Address"), 5);
}

// prepareFrame chooses connected or individual TPDU by mode, sets the destination and the hop
// count from the inputs, and resets the priority set beforehand (3) to 0. The APCI and payload the
// scaffold set stay intact.
TEST(Service, DevicePrepareFrameAddressesTheTargetInItsMode)
{
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        services::DeviceService service(nullptr);
        service.setIndividualAddress(0x1105);
        service.setConnectionOriented(connected);
        service.setProperty(keys::InputHopCount, 5);
        vormek::knx::PropertyValue_Read_Scaffold request;
        request.getPayloadFormatter().setPropertyId(11);
        request.setPriority(3);
        service.prepareFrame(request);
        EXPECT_EQ(vormek::knx::getTpduType(request),
                  connected ? vormek::knx::T_Data_Connected : vormek::knx::T_Data_Individual);
        EXPECT_EQ(request.getDestinationAddress(), 0x1105);
        EXPECT_EQ(request.getHopCount(), 5);
        EXPECT_EQ(request.getPriority(), 0);
        EXPECT_EQ(request.getBroadcast(), 1);
        EXPECT_EQ(request.getApci(), 0x3D5);
        EXPECT_EQ(request.getPayloadFormatter().getPropertyId(), 11);
        EXPECT_EQ(request.getMessageCode(), 0x11);
    }
}

// Any earlier destination (0x1234) is replaced so the frame counts as a broadcast. The broadcast
// field is 0 for a system broadcast and 1 otherwise, and the default hop count 6 applies.
TEST(Service, BroadcastPrepareFrameSendsToGroupZero)
{
    for (const bool system : {false, true}) {
        SCOPED_TRACE(system);
        services::BroadcastService service(nullptr);
        service.setSystemBroadcast(system);
        vormek::knx::IndividualAddress_Read_Scaffold request;
        request.setDestinationAddress(0x1234);
        service.prepareFrame(request);
        EXPECT_TRUE(request.isBroadcast());
        EXPECT_EQ(request.getBroadcast(), system ? 0 : 1);
        EXPECT_EQ(request.getPriority(), 0);
        EXPECT_EQ(request.getHopCount(), 6);
        EXPECT_EQ(request.getApci(), 0x100);
    }
}
