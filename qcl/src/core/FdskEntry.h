// Whether bytes entered as a module's FDSK make a key: only all its 16 bytes typed do, and never 16
// zero bytes. The FDSK converter and the configuration table refuse other entries with the reason
// given here, so that no key nobody chose is shown as valid or written. No state; any thread.
#pragma once

#include <QString>

#include <vector>

namespace qcl {

// Why the bytes are no FDSK ("An FDSK of 16 bytes needs all its 32 hex digits", "An FDSK of 16
// zero bytes is no key"); empty when they are one.
QString fdskEntryRefusal(const std::vector<unsigned char>& bytes);

}  // namespace qcl
