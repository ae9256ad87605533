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

void checkWrittenData(const Service& service, const std::vector<unsigned char>& echo,
                      const std::vector<unsigned char>& written)
{
    if (echo == written)
        return;
    if (service.getProperty(keys::InputSecretData).convert<bool>())
        throw DeviceErrorException(
            fmt::format("Data mismatch, get: {} bytes expected: {} bytes", echo.size(), written.size()));
    throw DeviceErrorException(fmt::format("Data mismatch, get: {} expected: {}", utility::bytesToHexString(echo),
                                           utility::bytesToHexString(written)));
}

}  // namespace vormek::services
