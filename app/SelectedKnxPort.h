// selectedKnxPort: the open KNX interface that the device procedures use, the open port of the port
// manager as one port selection of the program sees it (made on first use, it lives as long as the
// manager). GUI thread only.
#pragma once

#include "access/core/KnxPort.h"

namespace talvo {

// The open port as a KNX port; an empty pointer when the open port is of another kind.
// Poco::Exception "Unable to find an open access port" when no port is open.
vormek::access::KnxPort::Ptr selectedKnxPort();

}  // namespace talvo
