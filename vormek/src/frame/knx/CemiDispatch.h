// The cEMI message of a telegram, tested and described by its message code (byte 0): L_Data
// messages through the LPDU, bus-monitor and raw messages through Busmonitor, transport-layer
// messages through Transport, local device management messages through the property frames. The
// telegram description tests telegrams of protocol "knx" with isCemiFrameValid and describes them
// with cemiToProperties; the KNXnet/IP tunnelling and device-configuration requests describe the
// cEMI message they carry with it. A frame longer than one byte whose code is 0xF0 is an
// object-server frame and one whose code is 0xC0 or 0xC1 an object-server host-security frame:
// cemiToProperties only names their protocol ("kivo", "kivo.host_security") under "frame.protocol"
// for the caller to describe them. Stateless; any thread.
#pragma once

#include "frame/Buffer.h"

namespace vormek::frame::knx {

// True for a well-formed message of a kind the frame classes know. OutOfBoundsException (0x7001)
// for an empty buffer; BufferTooSmallException (0x7002) for a property message shorter than its
// class's minimum.
bool isCemiFrameValid(const Buffer& frame);
// Describes the message by the class of its message code, then sets "frame.protocol". Codes without
// a class give only "message_code". The frame classes' exceptions reach the caller, with the keys
// written so far kept.
void cemiToProperties(utility::PropertyCollection& target, const Buffer& frame);
// Describes a local property message (0xF5, 0xF6, 0xF7, 0xFB, 0xFC) by its code; a confirmation
// without elements as a negative one.
void mPropToProperties(utility::PropertyCollection& target, const Buffer& frame, unsigned char messageCode);

}  // namespace vormek::frame::knx
