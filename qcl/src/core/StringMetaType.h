// std::string as a Qt meta type, for signals that carry SDK texts (include this header rather than
// declaring it again). Register it with qRegisterMetaType<std::string>("std::string") before a
// queued connection carries one.
#pragma once

#include <QMetaType>

#include <string>

Q_DECLARE_METATYPE(std::string)
