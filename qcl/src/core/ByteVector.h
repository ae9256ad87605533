// The SDK's byte strings (std::vector<unsigned char>) as a Qt meta-type named
// "std::vector<unsigned char>", so that signals and QVariants can carry them (the byte-array editor,
// the value conversion in VariantConversion.h, the byte-array property type).
#pragma once

#include <QMetaType>

#include <vector>

Q_DECLARE_METATYPE(std::vector<unsigned char>)

namespace qcl {

// The meta-type id, registered on first use; callable from any thread.
int byteVectorMetaTypeId();

}  // namespace qcl
