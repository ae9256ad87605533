// The small texts of the bus monitor table that do not come from the telegram interpreter: the
// Telegram column (the bytes, or a comment packet's text), the Timestamp column and the picture of
// the Protocol column. The model (BusMonitorModel.h) fills rows and cells with them; no state, any
// thread.
#pragma once

#include "utility/PropertyCollection.h"

#include <Poco/Timestamp.h>

#include <QString>

namespace qcl {

// The comment text ("qcl.telegram", which must hold a std::string: Poco::InvalidAccessException
// when empty, Poco::BadCastException for another type), else the bytes of "frame.data" as
// upper-case hexadecimal pairs separated by blanks, else the whole collection as text.
QString telegramText(const vormek::utility::PropertyCollection& collection);
// Local time with milliseconds: "2024-03-05 14:07:09 042".
QString timestampText(const Poco::Timestamp& timestamp);
// ":/images/knx.png", ":/images/tag.png", ":/images/kivo.png", ":/images/kivo_host_security.png";
// empty for a protocol without a picture.
QString protocolIconPath(const QString& protocol);

}  // namespace qcl
