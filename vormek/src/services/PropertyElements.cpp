#include "services/PropertyElements.h"

#include "services/ServicesException.h"

#include <fmt/format.h>

namespace vormek::services {

void checkElements(unsigned int asked, unsigned int answered, std::size_t dataLength)
{
    // Fewer elements are an answer; more than were asked for are not.
    if (answered > asked)
        throw DeviceErrorException(fmt::format("Number mismatch, get: {} expected: {}", answered, asked));
    if (dataLength == 0 || dataLength % answered != 0)
        throw DeviceErrorException(
            fmt::format("Data length mismatch, get: {} bytes for {} elements", dataLength, answered));
}

}  // namespace vormek::services
