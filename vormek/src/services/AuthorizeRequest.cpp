/*
 * Presents an access key to one device and stores the level it grants. The constructor seeds the
 * inputs and marks the key secret; call stores the address and key and hands over to run. execute
 * builds the request from the stored key, addresses it, waits for the response and writes the
 * level to "output.Level", which ServiceOutput reads back.
 */
#include "services/AuthorizeRequest.h"

#include "knx/AddressText.h"
#include "knx/ApplicationScaffolds.h"
#include "services/ServiceKeys.h"
#include "services/Transaction.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::services {

namespace {

Poco::Logger& logger()
{
    // The function-local static looks the logger up once, on first use.
    static Poco::Logger& instance = Poco::Logger::get("vormek.service.AuthorizeRequest");
    return instance;
}

}  // namespace

AuthorizeRequest::AuthorizeRequest(std::shared_ptr<ServicePort> port) : DeviceService(std::move(port))
{
    setProperty(keys::ServiceType, std::string("AuthorizeRequest"));
    setProperty(keys::InputKey, 0u);
    setProperty(keys::OutputLevel, static_cast<unsigned char>(0));
    // Never printed by toString nor copied by copyTo or merge.
    utility::setSecret(*this, keys::InputKey, true);
}

bool AuthorizeRequest::call(unsigned short individualAddress, unsigned int key)
{
    setIndividualAddress(individualAddress);
    setProperty(keys::InputKey, key);
    return run();
}

bool AuthorizeRequest::execute()
{
    knx::Authorize_Request_Scaffold request;
    // The key is read back from the property, so a key set through setProperty rather than call is
    // sent too.
    request.getPayloadFormatter().setKey(getProperty(keys::InputKey).convert<unsigned int>());
    // Addresses the request from the inputs: destination, transport mode and priority.
    prepareFrame(request);

    knx::Authorize_Response_Scaffold response;
    sendRequestWaitResponse(*this, request, response);

    const unsigned char level = response.getPayloadFormatter().getValue();
    setProperty(keys::OutputLevel, level);
    // The guard skips the formatting when debug is off; only the address and the level are logged,
    // never the key.
    if (logger().debug())
        logger().debug(fmt::format("Device {} granted access level {}",
                                   knx::formatIndividualAddress(request.getDestinationAddress()), level));
    return true;
}

unsigned char AuthorizeRequest::ServiceOutput::getLevel() const
{
    return get<unsigned char>(keys::OutputLevel);
}

}  // namespace vormek::services
