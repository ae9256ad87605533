// ProgrammingMode: the module in programming mode (its programming LED on): reading its individual
// address, its mask version, and switching its programming mode off again. Each call builds its own
// service port on the given KNX interface, always for a device on the bus (the interface's local
// transport layer is never switched on), and drops it on return. GUI thread, blocking.
#pragma once

#include "access/core/KnxPort.h"
#include "services/ServicePort.h"

namespace talvo {

// The individual address of the one module in programming mode (answers collected for 500 ms);
// "No device in programming mode" or "More than one device in programming mode" otherwise.
unsigned short readProgModeIndividualAddress(const vormek::access::KnxPort::Ptr& port);

// The module's mask version; "\nNo confirm of device with individual address <a.l.d>" when the
// descriptor read fails.
unsigned short readMaskVersion(const vormek::services::ServicePort::Ptr& servicePort, unsigned short address);

// Switches the module's programming mode off, through a property or memory as its mask version says.
void switchProgModeOff(const vormek::access::KnxPort::Ptr& port, unsigned short address);

}  // namespace talvo
