// Frames of the KNX family are usually views of bytes that someone else owns: a recorded telegram
// in the bus monitor, the telegram that an LPDU takes apart, a datagram being received. Their init
// (which writes the APCI bits and a service's defaults) must change the frame and never those
// bytes, so every init of this family first makes the frame own a copy of what it views.
#pragma once

#include "frame/Buffer.h"

namespace vormek::frame::knx {

// A view becomes an owning copy of the bytes it viewed (same size); an owning frame stays as it is.
void ownBytesBeforeWriting(Buffer& frame);

}  // namespace vormek::frame::knx
