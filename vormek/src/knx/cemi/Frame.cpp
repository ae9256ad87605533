/*
 * Lays out the cEMI L_Data fields after the message code, in wire order, and marks an NPDU longer
 * than 15 bytes as extended when the frame is written.
 */
#include "knx/cemi/Frame.h"

namespace vormek::knx::cemi {

Frame::Frame()
{
    Frame::registerFormatters();
}

void Frame::registerFormatters()
{
    addFormatter(&_additionalInfo);
    addFormatter(&_controlField1);
    addFormatter(&_controlField2);
    addFormatter(&sourceFormatter());
    addFormatter(&destinationFormatter());
    addFormatter(&_npduLength);
    addFormatter(&tpciApciFormatter());
}

void Frame::setDefaults()
{
    AbstractFrame::setDefaults();
    _additionalInfo.setDefaults();
    _controlField1.setDefaults();
    _controlField2.setDefaults();
}

void Frame::beforeWrite()
{
    AbstractFrame::beforeWrite();
    // An NPDU length of 16 or more sets frame type 0 (extended); shorter ones keep the frame type
    // as set.
    if (getLength() > 15)
        _controlField1.setFrameType(0);
}

}  // namespace vormek::knx::cemi
