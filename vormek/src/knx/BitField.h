// Reading and writing packed bit fields inside a byte view, most significant bit first. The tuple
// formatter (knx/TupleFormatter.h) packs its fields with these.
#pragma once

#include "knx/Buffer.h"

namespace vormek::knx {

// The bitCount (1 to 32) bits that start bitOffset bits after the most significant bit of byte
// byteOffset, returned right-aligned.
unsigned int readBits(unsigned int byteOffset, unsigned int bitOffset, unsigned int bitCount,
                      const Buffer& view);

// Stores the low bitCount bits of value there; every other bit of the touched bytes keeps its value.
void writeBits(unsigned int byteOffset, unsigned int bitOffset, unsigned int bitCount, const Buffer& view,
               unsigned int value);

}  // namespace vormek::knx
