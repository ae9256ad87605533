// Which browser property shows a value of a given Qt type, and the range that the value's own type
// allows. The property collection widget chooses by it for every entry that has no enumeration,
// flags, KNX address or special list:
//
// | value type | property type | "minimum"            | "maximum"            |
// |------------|---------------|----------------------|----------------------|
// | Int        | Int           | int -2147483648      | int 2147483647       |
// | UInt       | UInt          | int 0                | unsigned 4294967295  |
// | Short      | Int           | int -32768           | int 32767            |
// | Char       | Int           | int -128             | int 127              |
// | UShort     | UInt          | int 0                | int 65535            |
// | UChar      | UInt          | int 0                | int 255              |
// | Float      | Double        | float -3.4028235e38  | float 3.4028235e38   |
// | any other  | the same type | none                 | none                 |
//
// Stateless; any thread.
#pragma once

#include <QVariant>

namespace qcl {

struct PropertyTypeChoice
{
    int propertyType;
    QVariant minimum;  // invalid when the type sets no range
    QVariant maximum;
};

PropertyTypeChoice choosePropertyType(int valueType);

} // namespace qcl
