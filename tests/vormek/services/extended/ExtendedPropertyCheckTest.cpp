// The input checks of the four extended property services: each refusal is an
// InvalidInputParameterException (0x2005) with the message naming the input and its limits, and
// nothing goes on the bus.
#include "support/device/ModuleServiceTest.h"

#include "services/ExtendedFunctionPropertyCommand.h"
#include "services/ExtendedFunctionPropertyStateRead.h"
#include "services/ExtendedPropertyDescriptionRead.h"
#include "services/ExtendedPropertyValueRead.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

namespace talvo::test::extended {
namespace {

using namespace vormek::services;
namespace serviceKeys = vormek::services::keys;

constexpr unsigned short ObjectType = 0x0011;

// One refusal: what labels the trace, call runs a service on the given port, and message is the
// text expected after "Invalid input parameter: ".
struct CheckCase
{
    std::string what;
    std::function<void(const ServicePort::Ptr&)> call;
    std::string message;
};

// Wraps a value read with the given max APDU length and start index 0, so each case varies only
// the inputs under check.
template <typename S>
std::function<void(const ServicePort::Ptr&)> valueRead(unsigned short instance, unsigned short propertyId,
                                                       unsigned char elements, unsigned short maxApdu = 15)
{
    return [=](const ServicePort::Ptr& port) {
        S service(port);
        // Set before the call, because the element limit depends on the max APDU length.
        service.setMaxApduLength(maxApdu);
        service.call(Target, ObjectType, instance, propertyId, elements, 0);
    };
}

std::function<void(const ServicePort::Ptr&)> descriptionRead(unsigned short instance, unsigned short propertyId,
                                                             unsigned short index)
{
    return [=](const ServicePort::Ptr& port) {
        ExtendedPropertyDescriptionRead service(port);
        service.call(Target, ObjectType, instance, propertyId, index);
    };
}

// The data is dataSize bytes of 0x5A. Only its length matters to the checks.
template <typename S>
std::function<void(const ServicePort::Ptr&)> functionProperty(unsigned short instance, unsigned short propertyId,
                                                              std::size_t dataSize, unsigned short maxApdu = 15)
{
    return [=](const ServicePort::Ptr& port) {
        S service(port);
        service.setMaxApduLength(maxApdu);
        service.call(Target, ObjectType, instance, propertyId, Bytes(dataSize, 0x5A));
    };
}

class ExtendedPropertyCheckTest : public ModuleServiceTest
{
};

TEST_F(ExtendedPropertyCheckTest, RefusalsComeBeforeSending)
{
    // These are plain function pointers, which do not carry default arguments, so every case
    // passes maxApdu explicitly.
    const auto value = valueRead<ExtendedPropertyValueRead>;
    const auto state = functionProperty<ExtendedFunctionPropertyStateRead>;
    const auto command = functionProperty<ExtendedFunctionPropertyCommand>;
    // The messages fix the limits. Instance, property id and description index go up to 4095 (12
    // bits). With max APDU 15 a value read allows 1 to 6 elements and the command allows 9 data
    // bytes; with 254 it is 245 elements and 248 bytes, so 9 and 6 below the max APDU. Property id
    // 0 is refused everywhere except the description read, where it stays allowed while the index
    // is checked.
    const std::vector<CheckCase> cases{
        {"value read, target 0", [](const ServicePort::Ptr& port) { ExtendedPropertyValueRead(port).call(0, ObjectType, 1, 1, 1, 0); },
         "input.IndividualAddress"},
        {"value read, property id 0", value(1, 0, 1, 15), "ExtendedPropertyValueRead: input.PropertyId 0 is not valid"},
        {"value read, instance 4096", value(4096, 1, 1, 15), "ExtendedPropertyValueRead: input.ObjectInstance (max=4095)"},
        {"value read, property id 4096", value(1, 4096, 1, 15), "ExtendedPropertyValueRead: input.PropertyId (max=4095)"},
        {"value read, 0 elements", value(1, 1, 0, 15),
         "ExtendedPropertyValueRead: input.NumberOfElements (min=1 max=6 req=0)"},
        {"value read, 7 elements in 15 bytes", value(1, 1, 7, 15),
         "ExtendedPropertyValueRead: input.NumberOfElements (min=1 max=6 req=7)"},
        {"value read, 246 elements in 254 bytes", value(1, 1, 246, 254),
         "ExtendedPropertyValueRead: input.NumberOfElements (min=1 max=245 req=246)"},
        {"value read, max APDU 14", value(1, 1, 1, 14), "input.MaxApduLength (valid range = 15 - 254)"},
        {"description, instance 4096", descriptionRead(4096, 1, 0),
         "ExtendedPropertyDescriptionRead: input.ObjectInstance (max=4095)"},
        {"description, property id 4096", descriptionRead(1, 4096, 0),
         "ExtendedPropertyDescriptionRead: input.PropertyId (max=4095)"},
        {"description, index 4096", descriptionRead(1, 0, 4096),
         "ExtendedPropertyDescriptionRead: input.PropertyIndex (max=4095)"},
        {"state read, property id 0", state(1, 0, 0, 15), "ExtendedFunctionPropertyStateRead: input.PropertyId 0 is not valid"},
        {"state read, instance 4096", state(4096, 1, 0, 15), "ExtendedFunctionPropertyStateRead: input.ObjectInstance (max=4095)"},
        {"state read, property id 4096", state(1, 4096, 0, 15), "ExtendedFunctionPropertyStateRead: input.PropertyId (max=4095)"},
        {"state read, 10 data bytes in 15", state(1, 1, 10, 15), "input.Data"},
        {"command, property id 0", command(1, 0, 0, 15), "ExtendedFunctionPropertyCommand: input.PropertyId 0 is not valid"},
        {"command, instance 4096", command(4096, 1, 0, 15), "ExtendedFunctionPropertyCommand: input.ObjectInstance (max=4095)"},
        {"command, property id 4096", command(1, 4096, 0, 15), "ExtendedFunctionPropertyCommand: input.PropertyId (max=4095)"},
        {"command, 10 data bytes in 15", command(1, 1, 10, 15), "input.Data (size max=9 max_apdu=15)"},
        {"command, 249 data bytes in 254", command(1, 1, 249, 254), "input.Data (size max=248 max_apdu=254)"},
    };
    // One port serves every case, because each refusal comes before anything is sent on it.
    const ServicePort::Ptr port = servicePort();
    for (const CheckCase& check : cases) {
        SCOPED_TRACE(check.what);
        // The target-0 case expects only "input.IndividualAddress", without the service name in
        // front.
        expectServiceFailure<InvalidInputParameterException>([&] { check.call(port); }, 0x2005,
                                                             "Invalid input parameter: " + check.message);
    }
    // Waits for the module to finish anything in flight, so an empty journal really means no
    // refused call sent a telegram.
    ASSERT_TRUE(module.waitIdle());
    EXPECT_TRUE(module.getJournal().empty());
}

TEST_F(ExtendedPropertyCheckTest, ServicesStartWithoutTarget)
{
    ExtendedPropertyValueRead value(servicePort());
    ExtendedPropertyDescriptionRead description(servicePort());
    ExtendedFunctionPropertyStateRead state(servicePort());
    ExtendedFunctionPropertyCommand command(servicePort());
    // Held as base Service pointers so the inputs common to all four services can be checked in
    // one loop.
    const std::vector<std::pair<Service*, std::string>> services{{&value, "ExtendedPropertyValueRead"},
                                                                 {&description, "ExtendedPropertyDescriptionRead"},
                                                                 {&state, "ExtendedFunctionPropertyStateRead"},
                                                                 {&command, "ExtendedFunctionPropertyCommand"}};
    for (const auto& [service, type] : services) {
        SCOPED_TRACE(type);
        EXPECT_EQ(service->getProperty(serviceKeys::ServiceType).convert<std::string>(), type);
        EXPECT_EQ(service->getProperty(serviceKeys::InputIndividualAddress).extract<unsigned short>(), 0);
        EXPECT_EQ(service->getProperty("input.ObjectType").extract<unsigned short>(), 0);
        EXPECT_EQ(service->getProperty("input.ObjectInstance").extract<unsigned short>(), 0);
        EXPECT_EQ(service->getProperty("input.PropertyId").extract<unsigned short>(), 0);
    }
    EXPECT_EQ(value.getProperty("input.NumberOfElements").extract<unsigned char>(), 0);
    EXPECT_TRUE(value.getProperty("output.Data").extract<Bytes>().empty());
    EXPECT_EQ(description.getProperty("output.PDT").extract<unsigned char>(), 0);
    EXPECT_FALSE(description.getProperty("output.WriteEnabled").extract<bool>());
    EXPECT_EQ(command.output().getReturnCode(), 0);
    EXPECT_TRUE(command.getProperty("input.Data").extract<Bytes>().empty());

    // With no inputs set, every input is still at 0. All four refusals name the individual
    // address, so that check comes before the property id check.
    for (const auto& [service, type] : services) {
        SCOPED_TRACE(type);
        // The init-capture copies the pointer, since a structured binding cannot be captured
        // directly before C++20.
        expectServiceFailure<InvalidInputParameterException>([service = service] { service->run(); }, 0x2005,
                                                             "Invalid input parameter: input.IndividualAddress");
    }
}

}  // namespace
}  // namespace talvo::test::extended
