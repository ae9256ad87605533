/*
 * Reads the state of a function property by the same path as the command. check validates the
 * device inputs, then the function-property inputs, and caps "input.Data" at the returned size.
 * execute runs the shared exchange with a state-read request marked as one that only reads.
 */
#include "services/ExtendedFunctionPropertyStateRead.h"

#include "frame/knx/FunctionPropertyExt.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

namespace vormek::services {

namespace ext = extended_property;

namespace {
const std::string ServiceName = "ExtendedFunctionPropertyStateRead";
}  // namespace

ExtendedFunctionPropertyStateRead::ExtendedFunctionPropertyStateRead(std::shared_ptr<ServicePort> port)
    : FunctionPropertyService(std::move(port), ServiceName)
{
}

void ExtendedFunctionPropertyStateRead::check()
{
    // The device inputs are checked first, so a bad address or APDU length is reported before the
    // function-property inputs.
    DeviceService::check();
    const unsigned int maxData = ext::checkFunctionPropertyInputs(*this, ServiceName);
    if (ext::getData(*this).size() > maxData)
        throw InvalidInputParameterException(keys::InputData);
}

bool ExtendedFunctionPropertyStateRead::execute()
{
    frame::knx::FunctionPropertyExtStateRead request;
    ext::exchangeFunctionProperty(*this, request, RequestEffect::Reads);
    return true;
}

}  // namespace vormek::services
