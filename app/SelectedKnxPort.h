// selectedKnxPort: the open KNX interface that the device procedures use, taken from the port
// manager's open port through a temporary port selection. GUI thread.
#pragma once

#include "access/core/KnxPort.h"

namespace talvo {

// The open port as a KNX port; an empty pointer when the open port is of another kind.
// Poco::Exception "Unable to find an open access port" when no port is open.
vormek::access::KnxPort::Ptr selectedKnxPort();

}  // namespace talvo
