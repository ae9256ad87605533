/*
 * Checks that the bytes a device echoes or reads back after a write equal the bytes written.
 * isKnownSecretProperty judges from the property id and the shape of the data whether a property
 * write is secret. checkWrittenData then throws a mismatch whose message either shows both byte
 * strings or only their lengths.
 */
#include "services/WrittenDataCheck.h"

#include "services/Service.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "utility/LoggerFormatter.h"

#include <fmt/format.h>

namespace vormek::services {

void writeSecretDataDefault(Service& service)
{
    service.setProperty(keys::InputSecretData, false);
}

namespace {

constexpr unsigned char FdskPid = 250;
constexpr unsigned char FdskFunctionPid = 201;
constexpr unsigned char ProductionAuthorizePid = 51;
constexpr unsigned char ProductionItemPid = 53;
// 0x00, then the command or the two bytes of the item number.
constexpr std::size_t ProductionHeaderLength = 3;

}  // namespace

bool isKnownSecretProperty(unsigned char propertyId, const std::vector<unsigned char>& written)
{
    if (propertyId == FdskPid || propertyId == FdskFunctionPid)
        return true;
    // For example, for id 51, {0x00, 0x01, 0x02, k} is secret, while {0x00, 0x01, 0x02} or data
    // beginning with 0x01 is not.
    if (propertyId == ProductionAuthorizePid || propertyId == ProductionItemPid)
        return written.size() > ProductionHeaderLength && written.front() == 0x00;
    return false;
}

void checkWrittenData(const Service& service, const std::vector<unsigned char>& echo,
                      const std::vector<unsigned char>& written, bool knownSecret)
{
    // Vector equality compares length as well, so two empty vectors pass.
    if (echo == written)
        return;
    // Either source of secrecy is enough to hide the bytes.
    if (knownSecret || service.getProperty(keys::InputSecretData).convert<bool>())
        throw DeviceErrorException(
            fmt::format("Data mismatch, get: {} bytes expected: {} bytes", echo.size(), written.size()));
    throw DeviceErrorException(fmt::format("Data mismatch, get: {} expected: {}", utility::bytesToHexString(echo),
                                           utility::bytesToHexString(written)));
}

}  // namespace vormek::services
