/*
 * These helpers serve the memory read and write services through a DeviceService's property store.
 * A service seeds its outputs with their defaults, bounds its request by the address and block
 * limits, and then exchanges the request. The exchange copies the A_Memory_Response into the
 * outputs, and the answer checks read only those stored outputs, so they must run after it.
 */
#include "services/MemoryExchange.h"

#include "knx/ApplicationScaffolds.h"
#include "services/DeviceService.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "services/Transaction.h"

#include <fmt/format.h>

#include <algorithm>

namespace vormek::services::memory {

namespace {

// The bytes of an A_Memory APDU before its data: the APCI's low byte and the 16-bit address.
constexpr unsigned int HeaderLength = 3;
// The count travels in the six data bits of the APCI.
constexpr unsigned int MaxBytesPerRequest = 63;
// This is the highest address 16 bits can hold, and checkAddress refuses anything above it.
constexpr unsigned int MaxAddress = 0xFFFF;

unsigned char outputNumber(const DeviceService& service)
{
    // extract requires the stored value to hold exactly an unsigned char, whereas convert would
    // cast other types.
    return service.getProperty(keys::OutputNumber).extract<unsigned char>();
}

}  // namespace

unsigned char Output::getNumber() const
{
    return get<unsigned char>(keys::OutputNumber);
}

std::vector<unsigned char> Output::getData() const
{
    return get<std::vector<unsigned char>>(keys::OutputData);
}

void writeOutputDefaults(DeviceService& service)
{
    service.setProperty(keys::OutputAddress, 0U);
    service.setProperty(keys::OutputNumber, static_cast<unsigned char>(0));
    service.setProperty(keys::OutputData, std::vector<unsigned char>());
}

unsigned short checkAddress(const DeviceService& service, const std::string& serviceName)
{
    // convert accepts any numeric type stored under the key, and the range check comes before
    // narrowing to 16 bits.
    const auto address = service.getProperty(keys::InputAddress).convert<unsigned int>();
    if (address > MaxAddress)
        throw InvalidInputParameterException(
            fmt::format("{}: {} is too large (address={}, max={})", serviceName, keys::InputAddress, address, MaxAddress));
    return static_cast<unsigned short>(address);
}

unsigned int maxBlockLength(const DeviceService& service)
{
    const unsigned int usable = service.usableApduLength();
    if (usable < HeaderLength)
        return 0;
    // For example, a usable length of 15 gives 12 bytes and 254 gives 251, capped at 63. Below 3
    // the result is 0, so every count fails the services' checks.
    return std::min(usable - HeaderLength, MaxBytesPerRequest);
}

void exchange(DeviceService& service, knx::cemi::Frame& request, RequestEffect effect)
{
    knx::Memory_Response_Scaffold response;
    sendRequestWaitResponse(service, request, response, effect);

    const auto& payload = response.getPayloadFormatter();
    service.setProperty(keys::OutputAddress, static_cast<unsigned int>(payload.getAddress()));
    // The count comes from the answer's APCI data bits, not from the length of its data, which is
    // why checkDataLength compares the two.
    service.setProperty(keys::OutputNumber, response.getApciData());
    service.setProperty(keys::OutputData, payload.getData());
}

void checkAccepted(const DeviceService& service, unsigned short requestedAddress)
{
    if (outputNumber(service) == 0)
        throw NegativeResponseException(" (e.g. Memory access denied)");
    if (service.getProperty(keys::OutputAddress).extract<unsigned int>() != requestedAddress)
        throw DeviceErrorException("Address mismatch");
}

void checkDataLength(const DeviceService& service)
{
    const std::size_t carried = service.getProperty(keys::OutputData).extract<std::vector<unsigned char>>().size();
    const unsigned int count = outputNumber(service);
    if (carried != count)
        throw DeviceErrorException(fmt::format("Data length mismatch, get: {} expected: {}", carried, count));
}

}  // namespace vormek::services::memory
