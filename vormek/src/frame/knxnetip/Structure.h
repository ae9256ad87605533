// Walking KNXnet/IP structures. Every structure (HPAI, DIB, SRP, connection header) starts with
// its own length byte; bodies find the next structure by adding these lengths up, and list blocks
// hold fixed-size entries one after the other.
#pragma once

#include "frame/Buffer.h"
#include "frame/FrameView.h"

#include <cstddef>
#include <vector>

namespace vormek::frame::knxnetip {

// A view of the structure at offset, its length taken from its first byte. OutOfBoundsException
// when the offset or the structure's end lies beyond the bytes.
Buffer structureAt(const Buffer& bytes, std::size_t offset);

// One view of class Entry per whole entry of entrySize bytes in range; a remainder is ignored.
template <class Entry>
std::vector<Entry> entriesOf(const Buffer& range, std::size_t entrySize) {
    std::vector<Entry> entries;
    for (std::size_t offset = 0; range.getRemainingSize(offset) >= entrySize; offset += entrySize)
        entries.push_back(viewAs<Entry>(range.getSubBuffer(offset, entrySize)));
    return entries;
}

}  // namespace vormek::frame::knxnetip
