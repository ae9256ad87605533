/*
 * Maps a value's Qt type to a browser property type and the range the value's own type allows.
 * Narrow integers widen to Int or UInt with their own limits, and Float becomes Double within the
 * float range.
 */
#include "core/propertybrowser/extension/PropertyTypeTable.h"

#include <cfloat>
#include <climits>

namespace qcl {

PropertyTypeChoice choosePropertyType(int valueType)
{
    switch (valueType) {
    case QMetaType::Int:
        return {QMetaType::Int, INT_MIN, INT_MAX};
    case QMetaType::UInt:
        return {QMetaType::UInt, 0, 4294967295U};
    case QMetaType::Short:
        return {QMetaType::Int, -32768, 32767};
    case QMetaType::Char:
        return {QMetaType::Int, -128, 127};
    case QMetaType::UShort:
        return {QMetaType::UInt, 0, 65535};
    case QMetaType::UChar:
        return {QMetaType::UInt, 0, 255};
    case QMetaType::Float:
        return {QMetaType::Double, -FLT_MAX, FLT_MAX};
    default:
        // Any other type keeps its own property type and an invalid minimum, which createProperty
        // takes as no range.
        return {valueType, QVariant(), QVariant()};
    }
}

} // namespace qcl
