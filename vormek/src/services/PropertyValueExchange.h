// What the property value read and write services share: the storing and checking of the element
// header inputs, and the exchange of one request for the A_PropertyValue_Response that answers it. PropertyValueRead and PropertyValueWrite are thin services over these.
#pragma once

#include "knx/PropertyValueFormatters.h"

#include <vector>

namespace vormek::knx::cemi {
class Frame;
}

namespace vormek::services {

class DeviceService;
enum class RequestEffect;

namespace property_value {

// Writes the header inputs and the outputs with their defaults (object index 0, property id 1,
// one element from index 0; outputs 0 and no data).
void writeDefaults(DeviceService& service);

// Stores the target and the header inputs as a call gives them.
void storeInputs(DeviceService& service, unsigned short individualAddress, unsigned char objectIndex,
                 unsigned char propertyId, unsigned char numberOfElements, unsigned short startIndex);

// The checks after the device service's own, with InvalidInputParameterException (0x2005):
// property id not 0, element count 1 to the most that fits the target's APDU (at most 15), start
// index at most 4095. Returns how many value bytes a request may carry: the usable APDU length
// less the 5 bytes of APCI and header.
unsigned int checkHeader(const DeviceService& service);

// Puts the header inputs into a request payload.
void fillHeader(const DeviceService& service, knx::PropertyValue_Read_Formatter& payload);

// Sends the prepared request and waits for the response from the target that carries the same
// object index, property id and start index; stores the response in the outputs and returns its
// value bytes. A response without elements is the device's refusal: NegativeResponseException
// (0x200E); one with elements must fit the request (checkElements); both thrown after the outputs
// are stored. The effect is the request's (Transaction.h).
std::vector<unsigned char> exchange(DeviceService& service, knx::cemi::Frame& request, RequestEffect effect);

}  // namespace property_value

}  // namespace vormek::services
