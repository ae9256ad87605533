// The APDU frames of the individual address services (10-bit APCI): of the device in programming
// mode, and of the device with a given serial number.
//
//   IndividualAddressWrite (0x0C0, 4 bytes)                 "new_address" (bytes 2-3, a plain number)
//   IndividualAddressRead (0x100, 2 bytes)                  no field
//   IndividualAddressResponse (0x140, 2 bytes)              no field (the address is the telegram's source)
//   IndividualAddressSerialNumberRead (0x3DC, 8 bytes)      "serial_number" (bytes 2-7)
//   IndividualAddressSerialNumberResponse (0x3DD, 12 bytes) "serial_number"; bytes 8-11 undescribed
//   IndividualAddressSerialNumberWrite (0x3DE, 14 bytes)    "serial_number", "new_address" (bytes
//                                                           8-9); bytes 10-13 undescribed
//
// An APDU of these services with any of the six low bits of byte 1 set has another 10-bit code,
// which the factory reports as unsupported.
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(IndividualAddressWrite)
VORMEK_APDU_FRAME(IndividualAddressRead)
VORMEK_APDU_FRAME(IndividualAddressResponse)
VORMEK_APDU_FRAME(IndividualAddressSerialNumberRead)
VORMEK_APDU_FRAME(IndividualAddressSerialNumberResponse)
VORMEK_APDU_FRAME(IndividualAddressSerialNumberWrite)

}  // namespace vormek::frame::knx
