// The APDU frame factory: reads the APCI of an application PDU (ApciLookup.h) and builds the frame
// of its service over the APDU's bytes, for display. The cEMI data-link frame (LPDU), the cEMI
// bus-monitor frame and the cEMI transport frame describe their APDU through it and merge the
// description under "apdu".
//
// An APCI that names no frame class gives a plain Buffer and the warning "Unsupported APCI {}" on
// the logger "vormek.frame.knx.Factory"; an APDU too short for its class gives a plain Buffer
// without a message. Either describes only "frame.data" and "frame.size".
#pragma once

#include "frame/Buffer.h"

namespace vormek::frame::knx {

class LPDU;

class Factory {
public:
    // The frame of the APDU's service, never empty: a view of the APDU's bytes (which must outlive
    // it) when copy is false, an owning copy when true. BufferTooSmallException (0x7002) for an APDU
    // of fewer than 2 bytes.
    static Buffer::Ptr create(const Buffer& apdu, bool copy);
    // The frame of the APDU that the telegram carries, or an empty pointer when it carries none.
    static Buffer::Ptr createFromLpdu(const LPDU& lpdu, bool copy);
};

}  // namespace vormek::frame::knx
