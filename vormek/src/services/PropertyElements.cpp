#include "services/PropertyElements.h"

#include "services/ServicesException.h"

#include <fmt/format.h>

namespace vormek::services {

namespace {

// Element 0 of every property: its current number of elements, an unsigned 16-bit value.
constexpr unsigned int ElementCountIndex = 0;
constexpr std::size_t ElementCountSize = 2;

// Whether value bytes of this length can be the answered elements from the start index.
bool canHold(std::size_t dataLength, unsigned int answered, unsigned int startIndex)
{
    if (startIndex != ElementCountIndex)
        return dataLength > 0;
    // The count alone is exactly its two bytes; elements after it need bytes of their own.
    return answered == 1 ? dataLength == ElementCountSize : dataLength > ElementCountSize;
}

}  // namespace

void checkElements(unsigned int asked, unsigned int answered, unsigned int startIndex, std::size_t dataLength)
{
    // Fewer elements are an answer; more than were asked for are not.
    if (answered > asked)
        throw DeviceErrorException(fmt::format("Number mismatch, get: {} expected: {}", answered, asked));
    if (!canHold(dataLength, answered, startIndex))
        throw DeviceErrorException(
            fmt::format("Data length mismatch, get: {} bytes for {} elements", dataLength, answered));
}

}  // namespace vormek::services
