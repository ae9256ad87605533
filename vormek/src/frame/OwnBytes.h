// Frames are usually views of bytes that someone else owns: a recorded telegram in the bus
// monitor, the telegram that an LPDU takes apart, a datagram being received or described. Their
// init (which writes a structure's constant bytes and a service's defaults) must change the frame
// and never those bytes, so every init of the description frames first makes the frame own a copy
// of what it views. (The connectors' KNXnet/IP frames are the exception: they build a datagram by
// initialising views into its own buffer.)
#pragma once

#include "frame/Buffer.h"

namespace vormek::frame {

// A view becomes an owning copy of the bytes it viewed (same size); an owning frame stays as it is.
void ownBytesBeforeWriting(Buffer& frame);

}  // namespace vormek::frame
