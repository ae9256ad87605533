// Reading and writing the APCI bits of a KNX application PDU. Byte 0 of an APDU carries the TPCI
// bits (mask 0xFC) and APCI bits 9-8 (mask 0x03); byte 1 carries the low APCI bits and, for the
// short services, six data bits. Every APDU frame of vormek::frame::knx reads its APCI and writes
// it in init through these helpers; the TPCI bits are never touched.
#pragma once

#include "frame/Buffer.h"

namespace vormek::frame::knx {

// The 10-bit code: (byte 0 AND 0x03) * 256 + byte 1.
unsigned short readLongApci(const Buffer& apdu);
// The 4-bit code: (byte 0 AND 0x03) * 4 + (byte 1 >> 6).
unsigned short readShortApci(const Buffer& apdu);
// The six data bits of a short service: byte 1 AND 0x3F.
unsigned char readShortApciData(const Buffer& apdu);

// Writes a 10-bit code: APCI bits 9-8 into byte 0 (TPCI bits stay), bits 7-0 as byte 1.
void writeLongApci(Buffer& apdu, unsigned short apci);
// Writes a 4-bit code: its bits 3-2 into byte 0 and bits 1-0 into bits 7-6 of byte 1; the TPCI bits
// and the six data bits stay.
void writeShortApci(Buffer& apdu, unsigned short apci);

}  // namespace vormek::frame::knx
