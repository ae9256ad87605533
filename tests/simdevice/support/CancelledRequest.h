// The request given up in the tests of what follows a cancel: a connection-oriented device
// descriptor read that the service port's cancel ends while its telegrams may be on their way.
#pragma once

#include "services/ServicePort.h"

#include <chrono>

namespace talvo::test {

// Runs the read of the device on a thread of its own, cancels the port after the delay and
// returns the read's services code: 0 when it ended before the cancel, 0x2003 when cancelled. A
// cancel that came after the read had ended is kept for the port's next call: it is used up here.
int cancelDescriptorReadAfter(const vormek::services::ServicePort::Ptr& port, unsigned short device,
    std::chrono::microseconds delay);

}  // namespace talvo::test
