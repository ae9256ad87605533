/*
 * Maps kernel error codes to texts and throws the matching exception class for a code, with a
 * formatted message and an optional nested cause. It also defines the exception family, whose
 * display names come from string literals or the shared name constants.
 */
#include "kernel/KernelException.h"

#include <fmt/format.h>

#include <typeinfo>

namespace vormek::kernel {

std::string kernelErrorText(int code, const std::string& text)
{
    switch (code) {
    case ProtocolError: return "Protocol Error";
    case Repeated: return "Repeated";
    case SequenceNumberError: return "Sequence Number Error";
    case Ignored: return "Ignored";
    case Disconnected: return "Disconnected";
    case Rejected: return "Rejected";
    case NoResponseFromDevice: return "No response from device";
    case NoLayersDefined: return "No Layers Defined";
    case PacketError: return "Packet Error";
    case NoMoreConnections: return "No More Connections";
    case ConnectionFailed: return "Could not open transport layer connection";
    case ConfirmTimeout: return "No confirm from device (T-Ack missing)";
    // Codes outside the table, including ones not in KernelError, take the caller's text, or the
    // fallback when that text is empty.
    default: return text.empty() ? "Unknown Kernel Error" : text;
    }
}

namespace {

template <typename Failure>
[[noreturn]] void raise(const std::string& message, const Poco::Exception* cause, int code)
{
    // With a cause, the exception nests it; without one, it carries only the message and code.
    if (cause)
        throw Failure(message, *cause, code);
    throw Failure(message, code);
}

}  // namespace

void throwKernelError(int code, const std::string& text, const std::string& layer, const Poco::Exception* cause)
{
    // Code Disconnected and layer "Transport" give "Layer: Transport Error: Disconnected".
    const std::string message = fmt::format("Layer: {} Error: {}", layer, kernelErrorText(code, text));
    // Only three codes get a class of their own here. The connection-failed subclasses (no
    // response, rejected) are never chosen, and every other code, Ignored included, becomes a
    // KernelException carrying that code.
    switch (code) {
    case Disconnected: raise<DisconnectedException>(message, cause, code);
    case ConnectionFailed: raise<ConnectionFailedException>(message, cause, code);
    case ConfirmTimeout: raise<ConfirmTimeoutException>(message, cause, code);
    default: raise<KernelException>(message, cause, code);
    }
}

// Each class derives from the one named next to it, so catching KernelException takes the whole
// family. PartnerDisconnectedException shares its parent's display name and is told apart only by
// its type.
POCO_IMPLEMENT_EXCEPTION(KernelException, Poco::Exception, "vormekKernel exception")
POCO_IMPLEMENT_EXCEPTION(ConfirmTimeoutException, KernelException, ConfirmTimeoutName)
POCO_IMPLEMENT_EXCEPTION(InterfaceConfirmTimeoutException, ConfirmTimeoutException, InterfaceConfirmTimeoutName)
POCO_IMPLEMENT_EXCEPTION(ConnectionFailedException, KernelException, ConnectionFailedName)
POCO_IMPLEMENT_EXCEPTION(ConnectionFailedNoResponseException, ConnectionFailedException,
                         ConnectionFailedNoResponseName)
POCO_IMPLEMENT_EXCEPTION(ConnectionFailedRejectedException, ConnectionFailedException,
                         ConnectionFailedRejectedName)
POCO_IMPLEMENT_EXCEPTION(DisconnectedException, KernelException, "Connection Disconnected")
POCO_IMPLEMENT_EXCEPTION(PartnerDisconnectedException, DisconnectedException, "Connection Disconnected")
POCO_IMPLEMENT_EXCEPTION(NoResponseFromDeviceException, KernelException, "No response from device")
POCO_IMPLEMENT_EXCEPTION(NegativeConfirmException, NoResponseFromDeviceException,
                         "No response from device (received negative L_Data.con)")
POCO_IMPLEMENT_EXCEPTION(NoLayersDefinedException, KernelException, "No layers defined")
POCO_IMPLEMENT_EXCEPTION(NoMoreConnectionsException, KernelException, "No more connections allowed")
POCO_IMPLEMENT_EXCEPTION(PacketException, KernelException, "Packet type not supported")

}  // namespace vormek::kernel
