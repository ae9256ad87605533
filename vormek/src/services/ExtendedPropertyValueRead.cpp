/*
 * Reads a run of elements from one property's value in a single request. check limits the element
 * count to what fits into one response at the usable APDU length. execute stores the returned
 * bytes before deciding whether the answer is a refusal or a value to validate.
 */
#include "services/ExtendedPropertyValueRead.h"

#include "frame/knx/PropertyExtValue.h"
#include "services/ExtendedPropertyExchange.h"
#include "services/PropertyElements.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

#include <fmt/format.h>

namespace vormek::services {

namespace ext = extended_property;

namespace {
const std::string ServiceName = "ExtendedPropertyValueRead";
// APCI, object header, element count and start index of a request.
constexpr unsigned int RequestHeaderSize = 9;
// The element count travels in one byte, so 255 is the most a single request can ask for.
constexpr unsigned int MaxElements = 255;
// The return code of a refusal that carries none.
constexpr unsigned char UnspecifiedError = 0xFF;
}  // namespace

ExtendedPropertyValueRead::ExtendedPropertyValueRead(std::shared_ptr<ServicePort> port)
    : DeviceService(std::move(port))
{
    setProperty(keys::ServiceType, ServiceName);
    ext::writeObjectDefaults(*this);
    setProperty(keys::InputNumberOfElements, static_cast<unsigned char>(0));
    setProperty(keys::InputStartIndex, static_cast<unsigned short>(0));
    setProperty(keys::OutputData, std::vector<unsigned char>());
}

bool ExtendedPropertyValueRead::call(unsigned short individualAddress, unsigned short objectType,
                                     unsigned short objectInstance, unsigned short propertyId,
                                     unsigned char numberOfElements, unsigned short startIndex)
{
    ext::storeObjectInputs(*this, individualAddress, objectType, objectInstance, propertyId);
    setProperty(keys::InputNumberOfElements, numberOfElements);
    setProperty(keys::InputStartIndex, startIndex);
    return run();
}

void ExtendedPropertyValueRead::check()
{
    DeviceService::check();
    ext::checkPropertyIdGiven(*this, ServiceName);
    ext::checkTwelveBits(*this, ServiceName, keys::InputObjectInstance);
    ext::checkTwelveBits(*this, ServiceName, keys::InputPropertyId);

    const unsigned int usable = usableApduLength();
    // Example: a usable length of 15 allows min(15 - 9, 255) = 6 elements, 300 allows 255, and 9
    // or less allows none, so every request then fails the test below.
    const unsigned int maxElements =
        usable > RequestHeaderSize ? std::min(usable - RequestHeaderSize, MaxElements) : 0;
    const unsigned int elements = getProperty(keys::InputNumberOfElements).convert<unsigned int>();
    // Zero elements is always rejected as well, since the minimum reported is 1.
    if (elements == 0 || elements > maxElements)
        throw InvalidInputParameterException(fmt::format("{}: {} (min={} max={} req={})", ServiceName,
                                                         keys::InputNumberOfElements, 1, maxElements, elements));
}

bool ExtendedPropertyValueRead::execute()
{
    frame::knx::PropertyExtValueRead request;
    ext::fillObject(*this, request);
    request.setNumberOfElements(getProperty(keys::InputNumberOfElements).convert<unsigned char>());
    request.setStartIndex(ext::getUShort(*this, keys::InputStartIndex));
    const auto response = ext::exchange<frame::knx::PropertyExtValueResponse>(*this, request);

    const std::vector<unsigned char> data = response.getData().getBytes();
    setProperty(keys::OutputData, data);
    // Zero answered elements marks a refusal. The return code is then the first data byte, or
    // UnspecifiedError when the data is empty.
    const unsigned int answered = response.getNumberOfElements();
    if (answered == 0)
        throwOnReturnCode(data.empty() ? UnspecifiedError : data.front());
    else
        checkElements(getProperty(keys::InputNumberOfElements).convert<unsigned int>(), answered,
                      ext::getUShort(*this, keys::InputStartIndex), data.size());
    return true;
}

std::vector<unsigned char> ExtendedPropertyValueRead::ServiceOutput::getData() const
{
    // Holds the raw bytes of the last response, including a refusal's return code byte.
    return get<std::vector<unsigned char>>(keys::OutputData);
}

}  // namespace vormek::services
