// The kernel's error vocabulary: the error codes that the protocol layers set on a packet (with
// their texts), and the exception family that the protocol stack and the kernel manager throw to
// a sender. A layer refuses or consumes a packet by setting one of the codes on it
// (core/ProtocolPacket.h); the stack turns every code but Ignored into throwKernelError for the
// sender, and the kernel manager turns the transport layer's indications into the classes below.
#pragma once

#include <Poco/Exception.h>

#include <string>

namespace vormek::kernel {

enum KernelError : int
{
    ProtocolError = 0x3000,
    Repeated = 0x3001,
    SequenceNumberError = 0x3002,
    Ignored = 0x3003,
    Disconnected = 0x3004,
    Rejected = 0x3005,
    NoResponseFromDevice = 0x3006,
    NoLayersDefined = 0x3007,
    PacketError = 0x3008,
    NoMoreConnections = 0x3009,
    ConnectionFailed = 0x300A,
    ConfirmTimeout = 0x300B,
};

// The text of a code; for a code without one the given text, or "Unknown Kernel Error" when empty.
std::string kernelErrorText(int code, const std::string& text);
// Throws "Layer: {layer} Error: {kernelErrorText}" with the code, as the family's class of the code
// (DisconnectedException, ConnectionFailedException, ConfirmTimeoutException) or KernelException;
// the cause, when given (the exception a layer failed the telegram with, the port's below the link
// layer), is its nested exception.
[[noreturn]] void throwKernelError(int code, const std::string& text, const std::string& layer,
                                   const Poco::Exception* cause = nullptr);

// Display names of the connection-level failures, which the services' classes of the same names
// (services/ServicesException.h) share.
inline constexpr const char* ConfirmTimeoutName = "No confirm from device";
inline constexpr const char* InterfaceConfirmTimeoutName = "No confirm from the interface";
inline constexpr const char* ConnectionFailedName =
    "Could not open transport layer connection. No confirm from device or it rejected";
inline constexpr const char* ConnectionFailedNoResponseName =
    "Could not open transport layer connection.\nNo confirm from device.";
inline constexpr const char* ConnectionFailedRejectedName =
    "Could not open transport layer connection.\nDevice rejected the connection.";

// The family; each class carries the code of its throw sites as its default.
POCO_DECLARE_EXCEPTION(, KernelException, Poco::Exception)
// No confirmation of a telegram in time: the partner's missing T_ACK of connection-oriented data.
POCO_DECLARE_EXCEPTION_CODE(, ConfirmTimeoutException, KernelException, ConfirmTimeout)
// No L_Data.con of a telegram from the interface (the port's 0x100A, or none within the kernel's
// wait): a fault of the interface or the line, not the partner's silence.
POCO_DECLARE_EXCEPTION_CODE(, InterfaceConfirmTimeoutException, ConfirmTimeoutException, ConfirmTimeout)
POCO_DECLARE_EXCEPTION(, ConnectionFailedException, KernelException)
POCO_DECLARE_EXCEPTION_CODE(, ConnectionFailedNoResponseException, ConnectionFailedException, ConnectionFailed)
POCO_DECLARE_EXCEPTION_CODE(, ConnectionFailedRejectedException, ConnectionFailedException, ConnectionFailed)
POCO_DECLARE_EXCEPTION_CODE(, DisconnectedException, KernelException, Disconnected)
// The partner itself ended the connection (its T_Disconnect).
POCO_DECLARE_EXCEPTION_CODE(, PartnerDisconnectedException, DisconnectedException, Disconnected)
POCO_DECLARE_EXCEPTION(, NoResponseFromDeviceException, KernelException)
POCO_DECLARE_EXCEPTION_CODE(, NegativeConfirmException, NoResponseFromDeviceException, NoResponseFromDevice)
POCO_DECLARE_EXCEPTION_CODE(, NoLayersDefinedException, KernelException, NoLayersDefined)
POCO_DECLARE_EXCEPTION_CODE(, NoMoreConnectionsException, KernelException, NoMoreConnections)
POCO_DECLARE_EXCEPTION_CODE(, PacketException, KernelException, PacketError)

}  // namespace vormek::kernel
