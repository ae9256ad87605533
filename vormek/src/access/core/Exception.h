// The access exceptions: the error vocabulary of everything that touches a KNX interface (local
// device management, the ports and their holder and factory, the KNXnet/IP connectors and
// transports). Every class has a fixed code and display text; callers tell them apart by type,
// so the tree is part of the contract:
//   AccessPortException
//     +- port and local device errors
//     +- KnxNetIpException -> the KNXnet/IP status errors (NoMoreConnectionsException ->
//     |                       DeviceManagementAlreadyOpenException), RefusedRepetitionException
//     +- NegativeResponseException -> the device return-code errors
// A class built with a message shows "<fixed text>: <message>" as its display text.
#pragma once

#include <Poco/Exception.h>

#include <string>

namespace vormek::access {

// The root of the family.
POCO_DECLARE_EXCEPTION_CODE(, AccessPortException, Poco::Exception, 0x1000)

// Port and local device errors.
POCO_DECLARE_EXCEPTION_CODE(, PortOpenException, AccessPortException, 0x1002)
POCO_DECLARE_EXCEPTION_CODE(, UnsupportedPortTypeException, AccessPortException, 0x1003)
POCO_DECLARE_EXCEPTION_CODE(, UnsupportedProtocolException, AccessPortException, 0x1004)
POCO_DECLARE_EXCEPTION_CODE(, UnsupportedLayerException, AccessPortException, 0x1005)
POCO_DECLARE_EXCEPTION_CODE(, ProtocolWriteValidationException, AccessPortException, 0x1006)
POCO_DECLARE_EXCEPTION_CODE(, UnsupportedLocalDeviceMgmtPropertyException, AccessPortException, 0x1007)
POCO_DECLARE_EXCEPTION_CODE(, WriteLocalDeviceMgmtException, AccessPortException, 0x1008)
POCO_DECLARE_EXCEPTION_CODE(, NoResponseLocalDeviceException, AccessPortException, 0x1009)
POCO_DECLARE_EXCEPTION_CODE(, LDataConfirmTimeoutException, AccessPortException, 0x100A)
POCO_DECLARE_EXCEPTION_CODE(, InvalidTelegramException, AccessPortException, 0x1016)
POCO_DECLARE_EXCEPTION_CODE(, TelegramTimeoutException, AccessPortException, 0x1017)
// The port's link ended while a telegram waited on it for its confirmation: the telegram may have
// gone out, and nothing tells any more whether it reached the bus. (PortOpenException, by contrast,
// means that nothing was written.) Also what a KNXnet/IP tunnel keeps as its end when the server
// closed its stream in order.
POCO_DECLARE_EXCEPTION_CODE(, PortClosedException, AccessPortException, 0x1018)
// A KNXnet/IP server's TCP stream whose bytes no longer cut into frames that can be trusted.
POCO_DECLARE_EXCEPTION_CODE(, CorruptStreamException, AccessPortException, 0x1019)
// The sender gave up the wait for its telegram's confirmation (ConfirmWaits): the telegram may
// have gone out; no failure of the port.
POCO_DECLARE_EXCEPTION_CODE(, SendAbandonedException, AccessPortException, 0x101B)
POCO_DECLARE_EXCEPTION_CODE(, NoPreferredProtocolFoundException, AccessPortException, 0x1023)
POCO_DECLARE_EXCEPTION_CODE(, NoPreferredLayerFoundException, AccessPortException, 0x1024)
POCO_DECLARE_EXCEPTION_CODE(, ProtocolNotSetException, AccessPortException, 0x1025)
POCO_DECLARE_EXCEPTION_CODE(, LRawConfirmTimeoutException, AccessPortException, 0x10F0)

// KNXnet/IP status errors. The base carries the received status itself as its code when the
// status has no class of its own (see throwKnxNetIpStatusException).
POCO_DECLARE_EXCEPTION_CODE(, KnxNetIpException, AccessPortException, 0)
POCO_DECLARE_EXCEPTION_CODE(, AnyErrorException, KnxNetIpException, 0x100B)
POCO_DECLARE_EXCEPTION_CODE(, HostProtocolTypeException, KnxNetIpException, 0x100C)
POCO_DECLARE_EXCEPTION_CODE(, VersionNotSupportedException, KnxNetIpException, 0x100D)
POCO_DECLARE_EXCEPTION_CODE(, SequenceNumberException, KnxNetIpException, 0x100E)
POCO_DECLARE_EXCEPTION_CODE(, ConnectionTypeException, KnxNetIpException, 0x100F)
POCO_DECLARE_EXCEPTION_CODE(, ConnectionOptionException, KnxNetIpException, 0x1010)
POCO_DECLARE_EXCEPTION_CODE(, NoMoreConnectionsException, KnxNetIpException, 0x1011)
POCO_DECLARE_EXCEPTION_CODE(, TunnelingLayerException, KnxNetIpException, 0x1012)
POCO_DECLARE_EXCEPTION_CODE(, ConnectionIdException, KnxNetIpException, 0x1013)
POCO_DECLARE_EXCEPTION_CODE(, DataConnectionException, KnxNetIpException, 0x1014)
POCO_DECLARE_EXCEPTION_CODE(, KnxConnectionException, KnxNetIpException, 0x1015)
POCO_DECLARE_EXCEPTION_CODE(, NoMoreUniqueConnectionsException, KnxNetIpException, 0x1027)
POCO_DECLARE_EXCEPTION_CODE(, AuthorisationErrorException, KnxNetIpException, 0x1028)
POCO_DECLARE_EXCEPTION_CODE(, TunnellingAddressException, KnxNetIpException, 0x1029)
POCO_DECLARE_EXCEPTION_CODE(, ConnectionInUseException, KnxNetIpException, 0x102A)
// Thrown by the device-management connector in place of a NoMoreConnectionsException.
POCO_DECLARE_EXCEPTION_CODE(, DeviceManagementAlreadyOpenException, NoMoreConnectionsException, 0x1011)
// The server refused the repetition of a data request whose earlier sending went unacknowledged:
// that sending may have been taken and carried on, so whether the request took effect is unknown.
// The status exception of the refusal is its nested exception and its message.
POCO_DECLARE_EXCEPTION_CODE(, RefusedRepetitionException, KnxNetIpException, 0x101A)

// Negative responses: device return codes 0xF1 to 0xFE.
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseException, AccessPortException, 0x1100)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseMemoryErrorException, NegativeResponseException, 0x1101)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseCommandInvalidException, NegativeResponseException, 0x1102)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseCommandImpossibleException, NegativeResponseException, 0x1103)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseLengthExceedsMaxApduException, NegativeResponseException, 0x1104)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseDataOverflowException, NegativeResponseException, 0x1105)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseDataMinException, NegativeResponseException, 0x1106)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseDataMaxException, NegativeResponseException, 0x1107)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseDataVoidException, NegativeResponseException, 0x1108)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseTemporarilyNotAvailableException, NegativeResponseException, 0x1109)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseAccessWriteOnlyException, NegativeResponseException, 0x110A)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseAccessReadOnlyException, NegativeResponseException, 0x110B)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseAccessDeniedException, NegativeResponseException, 0x110C)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseAddressVoidException, NegativeResponseException, 0x110D)
POCO_DECLARE_EXCEPTION_CODE(, NegativeResponseDataTypeConflictException, NegativeResponseException, 0x110E)

// Returns for status 0x00; otherwise throws the class of the KNXnet/IP status byte, or, for a
// status without a class, logs a warning and throws KnxNetIpException with the status as its code
// and its text naming it ("Unknown KNXnet/IP status code 0x2A").
void throwKnxNetIpStatusException(unsigned char status);
// Whether a port's failed send means that the telegram cannot have left the interface: the port
// was not open (PortOpenException: it wrote nothing), or the KNXnet/IP server refused it (an error
// status in its acknowledge, whatever the status, or in the answer to the connect that the send
// needed) while no other copy of it can have been taken. False for everything else: a refused
// repetition, a socket error whatever its errno, a missing acknowledge, a missing or negative
// L_Data.con ... The failure is the port's exception, or one that carries it as its nested
// exception (the kernel's); a code alone tells nothing (a status without a class of its own is
// carried as its code, which a socket error's errno may equal).
bool isRefusedUnsent(const Poco::Exception& failure);

// Returns for return code 0x00; otherwise throws the negative-response class of the code with the
// message, or NegativeResponseException (0x1100) with the message for a code without a class.
void throwNegativeResponseException(unsigned char returnCode, const std::string& message);

}  // namespace vormek::access
