#include "knx/emi1/Frame.h"

namespace vormek::knx::emi1 {

Frame::Frame()
{
    Frame::registerFormatters();
}

void Frame::registerFormatters()
{
    addFormatter(&_controlField);
    addFormatter(&sourceFormatter());
    addFormatter(&destinationFormatter());
    addFormatter(&_atNpciLength);
    addFormatter(&tpciApciFormatter());
}

void Frame::setDefaults()
{
    AbstractFrame::setDefaults();
    _controlField.setDefaults();
    _atNpciLength.setDefaults();
}

void Frame::beforeWrite()
{
    // Checked on the full length, before the base narrows it to the one-byte setter.
    _atNpciLength.setLength(computeNpduLength());
    AbstractFrame::beforeWrite();
}

}  // namespace vormek::knx::emi1
