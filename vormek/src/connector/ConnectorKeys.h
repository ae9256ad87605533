// The property keys that every connector publishes (see Connector::initProperties): the port's
// type key and the code and display text of the last error stored by Connector::setLastError.
#pragma once

#include <string>

namespace vormek::connector::keys {

inline const std::string PortType = "port.type";
inline const std::string LastErrorCode = "last_error_code";
inline const std::string LastErrorMessage = "last_error_message";

}  // namespace vormek::connector::keys
