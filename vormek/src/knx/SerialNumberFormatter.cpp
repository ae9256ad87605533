/*
 * Copies six bytes at offset 0 of the view into or out of the value, and reports six bytes in both
 * directions.
 */
#include "knx/SerialNumberFormatter.h"

namespace vormek::knx {

int SerialNumberFormatter::read(const Buffer& view)
{
    _value = SixByteArray(view.getBytes(0, SixByteArray::Size), SixByteArray::Size);
    return size();
}

int SerialNumberFormatter::write(const Buffer& view)
{
    view.setBytes(0, _value.data(), SixByteArray::Size);
    return size();
}

}  // namespace vormek::knx
