/*
 * Registers the type only once, because a function-local static is initialised thread-safely on
 * the first call.
 */
#include "core/ByteVector.h"

namespace qcl {

int byteVectorMetaTypeId()
{
    static const int id = qRegisterMetaType<std::vector<unsigned char>>("std::vector<unsigned char>");
    return id;
}

}  // namespace qcl
