/*
 * Sends a command to a function property. check validates the device inputs first, then the
 * function-property inputs, and caps "input.Data" at the size those checks return. execute runs
 * the shared exchange with a command request marked as one that writes.
 */
#include "services/ExtendedFunctionPropertyCommand.h"

#include "frame/knx/FunctionPropertyExt.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

#include <fmt/format.h>

namespace vormek::services {

namespace ext = extended_property;

namespace {
const std::string ServiceName = "ExtendedFunctionPropertyCommand";
}  // namespace

ExtendedFunctionPropertyCommand::ExtendedFunctionPropertyCommand(std::shared_ptr<ServicePort> port)
    : FunctionPropertyService(std::move(port), ServiceName)
{
}

void ExtendedFunctionPropertyCommand::check()
{
    DeviceService::check();
    const unsigned int maxData = ext::checkFunctionPropertyInputs(*this, ServiceName);
    // The message gives the limit and the usable APDU length, so a caller can tell whether the
    // data or "input.MaxApduLength" is too small.
    if (ext::getData(*this).size() > maxData)
        throw InvalidInputParameterException(
            fmt::format("{} (size max={} max_apdu={})", keys::InputData, maxData, usableApduLength()));
}

bool ExtendedFunctionPropertyCommand::execute()
{
    frame::knx::FunctionPropertyExtCommand request;
    // RequestEffect::Writes tells the exchange that the request may change the device, which
    // decides how a cancel or a missing answer is reported.
    ext::exchangeFunctionProperty(*this, request, RequestEffect::Writes);
    return true;
}

}  // namespace vormek::services
