// What the descriptions of the KNX frames (management frames, APDU frames, cEMI parts) share
// beyond the frame base: the family name "knx" under "frame.protocol", and the enumeration
// attributes with which a field names its values for the bus monitor.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vormek::utility {
class PropertyCollection;
}

namespace vormek::frame::knx {

// "frame.protocol" of every frame of this family.
inline const std::string KnxProtocol = "knx";

struct EnumerationEntry {
    std::string label;
    int value;
};

// Writes "<key>.enum.count" (signed 32-bit) and, per entry n, "<key>.enum.<n>.key" (the label) and
// "<key>.enum.<n>.value" (the value as decimal text) as attributes. Each write is tried on its own:
// one that fails is skipped and the next follows. Nothing is written into a part that
// describePart is filling on this thread: its merge takes properties only.
void describeEnumeration(utility::PropertyCollection& target, const std::string& key,
                         const std::vector<EnumerationEntry>& entries);

// One part of a telegram (additional information, control field, NPDU, TPDU, APDU): described
// into a fresh collection and merged under "<prefix>.", keeping keys that the target holds; its
// attributes are not taken. A part that throws adds nothing and the description goes on.
void describePart(utility::PropertyCollection& target, const std::string& prefix,
                  const std::function<void(utility::PropertyCollection&)>& describe);

}  // namespace vormek::frame::knx
