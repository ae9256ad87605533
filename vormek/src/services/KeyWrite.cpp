/*
 * Sets one access level's key in a device. The constructor seeds the inputs and marks the key
 * secret, and call stores new inputs and runs. execute builds the A_Key_Write, waits for the
 * A_Key_Response and judges the level it carries. That level goes into the output before it is
 * checked, so ServiceOutput reports it even after a refusal or mismatch.
 */
#include "services/KeyWrite.h"

#include "knx/AddressText.h"
#include "knx/ApplicationScaffolds.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "services/Transaction.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::services {

namespace {

Poco::Logger& logger()
{
    // As a function-local static, the logger is looked up once, on first use, and C++11 makes that
    // initialisation thread-safe.
    static Poco::Logger& instance = Poco::Logger::get("vormek.service.KeyWrite");
    return instance;
}

// The level of an A_Key_Response by which the device refuses the write.
constexpr unsigned char RefusedLevel = 0xFF;

}  // namespace

KeyWrite::KeyWrite(std::shared_ptr<ServicePort> port) : DeviceService(std::move(port))
{
    setProperty(keys::ServiceType, std::string("KeyWrite"));
    setProperty(keys::InputLevel, static_cast<unsigned char>(0));
    setProperty(keys::InputKey, 0u);
    setProperty(keys::OutputLevel, static_cast<unsigned char>(0));
    // Never printed by toString nor copied by copyTo or merge.
    utility::setSecret(*this, keys::InputKey, true);
}

bool KeyWrite::call(unsigned short individualAddress, unsigned char level, unsigned int key)
{
    setIndividualAddress(individualAddress);
    setProperty(keys::InputLevel, level);
    setProperty(keys::InputKey, key);
    return run();
}

bool KeyWrite::execute()
{
    const auto level = getProperty(keys::InputLevel).convert<unsigned char>();

    knx::Key_Write_Scaffold request;
    request.getPayloadFormatter().setLevel(level);
    request.getPayloadFormatter().setKey(getProperty(keys::InputKey).convert<unsigned int>());
    prepareFrame(request);

    knx::Key_Response_Scaffold response;
    // Writes tells the transaction that this request changes the device, which is how its failures
    // after sending are classed.
    sendRequestWaitResponse(*this, request, response, RequestEffect::Writes);

    const unsigned char answered = response.getPayloadFormatter().getValue();
    setProperty(keys::OutputLevel, answered);
    // For example, when level 2 is asked, an answer of 0xFF throws NegativeResponseException, an
    // answer of 3 throws DeviceErrorException, and an answer of 2 passes.
    if (answered == RefusedLevel)
        throw NegativeResponseException();
    if (answered != level)
        throw DeviceErrorException("Access level mismatch");
    // This is tested first so that the address text and the message are formatted only when debug
    // logging is on.
    if (logger().debug())
        logger().debug(fmt::format("Key of access level {} written to device {}", level,
                                   knx::formatIndividualAddress(request.getDestinationAddress())));
    return true;
}

unsigned char KeyWrite::ServiceOutput::getLevel() const
{
    return get<unsigned char>(keys::OutputLevel);
}

}  // namespace vormek::services
