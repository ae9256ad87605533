// The check that every property value answer carrying elements passes, in the plain and in the
// extended property value services: an answer names at most as many elements as were asked for,
// and its value bytes divide evenly into the elements it names (every element of a property has
// the same size), so an answer with a count but no data, or with bytes that fall short of or run
// past whole elements, is no value. An answer without elements is the device's refusal, which the
// services handle before this check.
#pragma once

#include <cstddef>

namespace vormek::services {

// DeviceErrorException (0x2006) "Number mismatch, get: <answered> expected: <asked>" for more
// elements than asked, "Data length mismatch, get: <dataLength> bytes for <answered> elements" for
// data that does not divide into them; answered is not 0.
void checkElements(unsigned int asked, unsigned int answered, std::size_t dataLength);

}  // namespace vormek::services
