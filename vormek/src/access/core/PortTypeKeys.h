// The type keys of the access ports: the port factory creates a port from its key, each port class
// stores the same text as its "port.type", and the port enumerator and the port user interface
// name the kinds of port by them.
#pragma once

#include <string>

namespace vormek::access::portTypes {

inline const std::string Routing = "knx.ip.routing";
inline const std::string Tunneling = "knx.ip.tunneling";
inline const std::string Usb = "knx.usb";
inline const std::string Mock = "mock";

}  // namespace vormek::access::portTypes
