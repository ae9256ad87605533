/*
 * These helpers serve the property value read and write services through the service's property
 * store. A service seeds its keys with defaults, stores the call's inputs, validates them, copies
 * them into the request payload, and then exchanges the request. The exchange reads the same
 * inputs again to recognise the answer. It stores the answer's header and bytes as outputs before
 * judging them, so a refused or malformed answer still leaves its contents visible.
 */
#include "services/PropertyValueExchange.h"

#include "knx/ApplicationScaffolds.h"
#include "services/DeviceService.h"
#include "services/PropertyElements.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "services/Transaction.h"

#include <fmt/format.h>

#include <algorithm>

namespace vormek::services::property_value {

namespace {

// The bytes of the fixed part of a property value APDU behind the TPCI: the APCI's low byte,
// object index, property id and the count/start index word.
constexpr unsigned int HeaderLength = 5;
// The count and the start index share one 16-bit word: four bits hold the count (at most 15) and
// twelve hold the start index (at most 4095).
constexpr unsigned int MaxElementsPerRequest = 15;
constexpr unsigned short MaxStartIndex = 4095;

unsigned char inputByte(const DeviceService& service, const std::string& key)
{
    // convert narrows whatever numeric type is stored, and for a value above 255 Poco throws a
    // range error rather than wrapping.
    return service.getProperty(key).convert<unsigned char>();
}

unsigned short startIndexInput(const DeviceService& service)
{
    return service.getProperty(keys::InputStartIndex).convert<unsigned short>();
}

}  // namespace

void storeInputs(DeviceService& service, unsigned short individualAddress, unsigned char objectIndex,
                 unsigned char propertyId, unsigned char numberOfElements, unsigned short startIndex)
{
    service.setIndividualAddress(individualAddress);
    service.setProperty(keys::InputObjectIndex, objectIndex);
    service.setProperty(keys::InputPropertyId, propertyId);
    service.setProperty(keys::InputNumberOfElements, numberOfElements);
    service.setProperty(keys::InputStartIndex, startIndex);
}

void writeDefaults(DeviceService& service)
{
    service.setProperty(keys::InputObjectIndex, static_cast<unsigned char>(0));
    // The property id defaults to 1 rather than 0 because checkHeader refuses an id of 0.
    service.setProperty(keys::InputPropertyId, static_cast<unsigned char>(1));
    service.setProperty(keys::InputNumberOfElements, static_cast<unsigned char>(1));
    service.setProperty(keys::InputStartIndex, static_cast<unsigned short>(0));
    service.setProperty(keys::OutputObjectIndex, static_cast<unsigned char>(0));
    service.setProperty(keys::OutputPropertyId, static_cast<unsigned char>(0));
    service.setProperty(keys::OutputNumberOfElements, static_cast<unsigned char>(0));
    service.setProperty(keys::OutputStartIndex, static_cast<unsigned short>(0));
    service.setProperty(keys::OutputData, std::vector<unsigned char>());
}

unsigned int checkHeader(const DeviceService& service)
{
    if (inputByte(service, keys::InputPropertyId) == 0)
        throw InvalidInputParameterException(keys::InputPropertyId);

    // Nothing fits when the usable length does not exceed the header: no element count and no data
    // length passes then (rather than a wrapped-around limit).
    const unsigned int usable = service.usableApduLength();
    const unsigned int maxDataLength = usable > HeaderLength ? usable - HeaderLength : 0;
    // For example, a usable length of 15 gives 10 data bytes and a limit of 10 elements, and 254
    // gives 249 bytes, capped at 15 elements. A usable length of 5 or less gives 0, so every count
    // fails.
    const unsigned int maxElements = std::min(maxDataLength, MaxElementsPerRequest);
    const unsigned char count = inputByte(service, keys::InputNumberOfElements);
    if (count == 0 || count > maxElements)
        throw InvalidInputParameterException(
            fmt::format("{} (min={} max={})", keys::InputNumberOfElements, 1, maxElements));

    if (startIndexInput(service) > MaxStartIndex)
        throw InvalidInputParameterException(keys::InputStartIndex);

    return maxDataLength;
}

void fillHeader(const DeviceService& service, knx::PropertyValue_Read_Formatter& payload)
{
    payload.setObjectIndex(inputByte(service, keys::InputObjectIndex));
    payload.setPropertyId(inputByte(service, keys::InputPropertyId));
    payload.setCount(inputByte(service, keys::InputNumberOfElements));
    payload.setStartIndex(startIndexInput(service));
}

std::vector<unsigned char> exchange(DeviceService& service, knx::cemi::Frame& request, RequestEffect effect)
{
    // These are read again from the inputs so that the match compares against what fillHeader put
    // into the request.
    const unsigned short target = service.getIndividualAddress();
    const unsigned char objectIndex = inputByte(service, keys::InputObjectIndex);
    const unsigned char propertyId = inputByte(service, keys::InputPropertyId);
    const unsigned short startIndex = startIndexInput(service);

    // The element count is left out on purpose: a device may answer with fewer elements, or with
    // none to refuse, and either is an answer to this request.
    knx::PropertyValue_Response_Scaffold response;
    const auto matches = [&]() {
        const auto& payload = response.getPayloadFormatter();
        return response.getSourceAddress() == target && payload.getObjectIndex() == objectIndex
               && payload.getPropertyId() == propertyId && payload.getStartIndex() == startIndex;
    };
    // An answer that fails the predicate is not taken as the answer to this request.
    sendRequestWaitResponse(service, request, response, matches, effect);

    const auto& payload = response.getPayloadFormatter();
    service.setProperty(keys::OutputObjectIndex, payload.getObjectIndex());
    service.setProperty(keys::OutputPropertyId, payload.getPropertyId());
    service.setProperty(keys::OutputNumberOfElements, payload.getCount());
    service.setProperty(keys::OutputStartIndex, payload.getStartIndex());
    service.setProperty(keys::OutputData, payload.getData());

    // This is tested after the outputs are stored, which also keeps checkElements from ever seeing
    // a count of 0.
    if (payload.getCount() == 0)
        throw NegativeResponseException();
    const std::vector<unsigned char> data = payload.getData();
    // For example, asking for 3 elements from index 0 and getting 1 requires exactly 2 bytes,
    // while getting 4 throws "Number mismatch".
    checkElements(inputByte(service, keys::InputNumberOfElements), payload.getCount(), startIndex, data.size());
    return data;
}

}  // namespace vormek::services::property_value
