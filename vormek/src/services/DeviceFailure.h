// Which failures of a read tell something about the device: the procedures that have a fallback
// for a failed read (the device identity procedure, the programming-mode switch) take it only for
// these, and end with every other failure as it is.
//
// The device's own failures are its answer and its silence: a refusal (NegativeResponseException
// and its return-code classes), an answer that cannot be one for the request (DeviceErrorException:
// another size, count or address), and no answer in time (ResponseTimeoutException, or the
// connection that the device itself ended while its answer was due). On a connection the
// confirmation of a request is the device's T_ACK, so there a ConfirmTimeoutException is the
// device's silence too.
//
// Everything else says nothing about the device: a cancel, the port closed or the service port
// gone, the transport connection lost or not to be had, and a fault of the interface or the line:
// a negative L_Data.con with no answer after it (NegativeConfirmException), no L_Data.con from the
// interface for a request or, on a connection, for its T_Connect (InterfaceConfirmTimeoutException),
// an error of the port's send (ServicesException with the kernel's text).
#pragma once

#include <Poco/Exception.h>

namespace vormek::services {

// Whether the failure of a read sent connection-oriented or not is the device's own (see above).
bool isDeviceFailure(const Poco::Exception& failure, bool connectionOriented);

}  // namespace vormek::services
