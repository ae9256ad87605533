// The APCI that names the service of an APDU, in the form the APDU frame factory and the APDU name
// list use: the 4-bit code for the services identified by four bits (group value, memory, device
// descriptor, restart, and the ADC services on channels 0 to 7), the 10-bit code for all others.
#pragma once

#include "frame/Buffer.h"

namespace vormek::frame::knx {

class LPDU;

// The bytes begin with the TPCI/APCI octet. BufferTooSmallException (0x7002) below 2 bytes.
unsigned short getApci(const Buffer& apdu);
// The APCI of the APDU that an L_Data telegram carries; OutOfBoundsException (0x7001) when it has
// none, BufferTooSmallException when its APDU is a single byte.
unsigned short getApci(const LPDU& lpdu);

}  // namespace vormek::frame::knx
