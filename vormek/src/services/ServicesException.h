// The services' error vocabulary: every failure that a device management service, the service
// framework or the service port reports is one class of this family, with a fixed code and display
// text. Callers tell failures apart by type (a handler for a base takes a whole group) or by code:
//   ServicesException (0x2000)
//     +- ServicePortNotSetException, InvalidInputParameterException, DeviceErrorException,
//     |  NoDeviceInProgModeException, MoreDevicesInProgModeException, AccessPortNotSetException,
//     |  DisconnectedException, WriteOutcomeUnknownException (0x2011), RefusedRequestException
//     |  (0x2012), RefusedRepetitionException (0x2013)
//     +- OperationCancelledException (0x2003) -> CancelledAfterWriteException
//     +- NoResponseFromDeviceException (0x2004) -> NegativeConfirmException, ResponseTimeoutException
//     +- NegativeResponseException (0x200E) -> the device return-code errors (0x20A1-0x20AE) and
//     |                                        NegativeResponseDeviceProtectedException (0x2020)
//     +- ConfirmTimeoutException (0x300B) -> InterfaceConfirmTimeoutException, ConnectionFailedException
//        (0x300A) -> ...NoResponse..., ...Rejected...: the kernel's failures of a telegram or a
//        connection with the kernel's codes and texts
// A cancel tells the caller that the device is as it was, with one exception: a writing service
// (PropertyValueWrite, MemoryWrite, KeyWrite, ExtendedFunctionPropertyCommand, and the procedures
// that run them) cancelled once its write request was handed to the service port ends with
// CancelledAfterWriteException, "Operation canceled, the write may have reached the device": the
// device may hold the new value; only reading it tells. The same services end with
// WriteOutcomeUnknownException, "Outcome unknown, the write may have reached the device", when the
// write request went out and nothing tells whether the device took it (no answer, no
// acknowledgement, the connection or the port ended before either came); its message is the text
// of what ended the wait. Neither is told as done or as not done.
// The interface (a KNXnet/IP server) may refuse a request with an error status: when it refused the
// only sending, nothing of the request went out (RefusedRequestException, also for a write); when
// it refused a repetition after an unacknowledged sending, that sending may have been carried on
// (RefusedRepetitionException; a write's is WriteOutcomeUnknownException carrying it). Both carry
// the port's refusal as their nested exception and the server's status as their message.
// A class built with a message shows "<display name>: <message>" as its display text; that text
// is what a service records as its error and what the application shows. The access layer has
// NegativeResponse classes of the same names in its own namespace; the services raise only these.
#pragma once

#include <Poco/Exception.h>

namespace vormek::services {

POCO_DECLARE_EXCEPTION_CODE(, ServicesException, Poco::Exception, 0x2000)
POCO_DECLARE_EXCEPTION_CODE(, ServicePortNotSetException, ServicesException, 0x2002)
POCO_DECLARE_EXCEPTION_CODE(, OperationCancelledException, ServicesException, 0x2003)
POCO_DECLARE_EXCEPTION_CODE(, CancelledAfterWriteException, OperationCancelledException, 0x2003)
POCO_DECLARE_EXCEPTION_CODE(, NoResponseFromDeviceException, ServicesException, 0x2004)
POCO_DECLARE_EXCEPTION_CODE(, NegativeConfirmException, NoResponseFromDeviceException, 0x2004)
POCO_DECLARE_EXCEPTION_CODE(, ResponseTimeoutException, NoResponseFromDeviceException, 0x2004)
POCO_DECLARE_EXCEPTION_CODE(, InvalidInputParameterException, ServicesException, 0x2005)
POCO_DECLARE_EXCEPTION_CODE(, DeviceErrorException, ServicesException, 0x2006)
POCO_DECLARE_EXCEPTION_CODE(, NoDeviceInProgModeException, ServicesException, 0x2009)
POCO_DECLARE_EXCEPTION_CODE(, MoreDevicesInProgModeException, ServicesException, 0x200A)
POCO_DECLARE_EXCEPTION_CODE(, AccessPortNotSetException, ServicesException, 0x200D)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseException, ServicesException, 0x200E)
POCO_DECLARE_EXCEPTION_CODE(, DisconnectedException, ServicesException, 0x2010)
POCO_DECLARE_EXCEPTION_CODE(, WriteOutcomeUnknownException, ServicesException, 0x2011)
POCO_DECLARE_EXCEPTION_CODE(, RefusedRequestException, ServicesException, 0x2012)
POCO_DECLARE_EXCEPTION_CODE(, RefusedRepetitionException, ServicesException, 0x2013)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseDeviceProtectedException, NegativeResponseException, 0x2020)

// The kernel's failures of a telegram or a transport connection as the service port passes them
// on: the codes and texts of vormek::kernel's classes of the same names.
POCO_DECLARE_EXCEPTION_CODE(, ConfirmTimeoutException, ServicesException, 0x300B)
POCO_DECLARE_EXCEPTION_CODE(, InterfaceConfirmTimeoutException, ConfirmTimeoutException, 0x300B)
POCO_DECLARE_EXCEPTION_CODE(, ConnectionFailedException, ServicesException, 0x300A)
POCO_DECLARE_EXCEPTION_CODE(, ConnectionFailedNoResponseException, ConnectionFailedException, 0x300A)
POCO_DECLARE_EXCEPTION_CODE(, ConnectionFailedRejectedException, ConnectionFailedException, 0x300A)

// Negative responses: device return codes 0xF1 to 0xFE, code 0x20A0 + the low nibble.
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseMemoryErrorException, NegativeResponseException, 0x20A1)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseCommandInvalidException, NegativeResponseException, 0x20A2)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseCommandImpossibleException, NegativeResponseException, 0x20A3)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseLengthExceedsMaxApduException, NegativeResponseException, 0x20A4)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseDataOverflowException, NegativeResponseException, 0x20A5)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseDataMinException, NegativeResponseException, 0x20A6)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseDataMaxException, NegativeResponseException, 0x20A7)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseDataVoidException, NegativeResponseException, 0x20A8)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseTemporarilyNotAvailableException, NegativeResponseException, 0x20A9)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseAccessWriteOnlyException, NegativeResponseException, 0x20AA)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseAccessReadOnlyException, NegativeResponseException, 0x20AB)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseAccessDeniedException, NegativeResponseException, 0x20AC)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseAddressVoidException, NegativeResponseException, 0x20AD)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseDataTypeConflictException, NegativeResponseException, 0x20AE)

// The KNX return-code map. Only the low eight bits count: 0x00 returns; 0xF1-0xFE throw their
// NegativeResponse class without message; every other value throws NegativeResponseException.
void throwOnReturnCode(unsigned char returnCode);

}  // namespace vormek::services
