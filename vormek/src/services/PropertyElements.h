// The check that every property value answer carrying elements passes, in the plain and in the
// extended property value services. What cannot be the answer to the request is refused: more
// elements than were asked for, or a count with no value bytes. How the bytes split into the
// elements is the property's business (its elements need not all have the same size, so bytes that
// do not divide evenly are still a value), with one exception: element 0 is the property's current
// number of elements, two bytes, so an answer from start index 0 carries those two bytes and, when
// it names more elements, bytes for them after it. An answer without elements is the device's
// refusal, which the services handle before this check.
#pragma once

#include <cstddef>

namespace vormek::services {

// DeviceErrorException (0x2006) "Number mismatch, get: <answered> expected: <asked>" for more
// elements than asked, "Data length mismatch, get: <dataLength> bytes for <answered> elements" for
// data that cannot hold them; answered is not 0.
void checkElements(unsigned int asked, unsigned int answered, unsigned int startIndex, std::size_t dataLength);

}  // namespace vormek::services
