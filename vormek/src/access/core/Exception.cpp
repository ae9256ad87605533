/*
 * Defines the access exception classes and the helpers that turn protocol answers into them. The
 * macros give each class its name, text and parent, while the codes come from the declarations.
 * The two status helpers map a received byte onto a class and throw it, returning only for zero.
 * isRefusedUnsent sorts a caught failure by walking the same class tree by type. Callers catch by
 * type, so changing a parent here changes which handlers see an exception.
 */
#include "access/core/Exception.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <typeinfo>

namespace vormek::access {

// Each macro supplies the constructors, name, className, clone and rethrow of one class. The
// parent named here must match the declaration, or catch clauses and the dynamic_cast checks below
// see a different tree.
POCO_IMPLEMENT_EXCEPTION(AccessPortException, Poco::Exception, "vormekAccess exception")

POCO_IMPLEMENT_EXCEPTION(PortOpenException, AccessPortException, "The port is not open")
POCO_IMPLEMENT_EXCEPTION(UnsupportedPortTypeException, AccessPortException, "The port type is not supported")
POCO_IMPLEMENT_EXCEPTION(UnsupportedProtocolException, AccessPortException, "The protocol is not supported")
POCO_IMPLEMENT_EXCEPTION(UnsupportedLayerException, AccessPortException, "The layer is not supported")
POCO_IMPLEMENT_EXCEPTION(ProtocolWriteValidationException, AccessPortException, "Protocol write validation failed")
POCO_IMPLEMENT_EXCEPTION(UnsupportedLocalDeviceMgmtPropertyException, AccessPortException,
                         "The local device management property is not supported")
POCO_IMPLEMENT_EXCEPTION(WriteLocalDeviceMgmtException, AccessPortException, "Write local device management failed")
POCO_IMPLEMENT_EXCEPTION(NoResponseLocalDeviceException, AccessPortException, "No response from local device")
POCO_IMPLEMENT_EXCEPTION(LDataConfirmTimeoutException, AccessPortException, "L_Data.con timeout")
POCO_IMPLEMENT_EXCEPTION(InvalidTelegramException, AccessPortException, "Invalid Telegram")
POCO_IMPLEMENT_EXCEPTION(TelegramTimeoutException, AccessPortException, "Telegram timeout")
POCO_IMPLEMENT_EXCEPTION(PortClosedException, AccessPortException, "The port closed")
POCO_IMPLEMENT_EXCEPTION(CorruptStreamException, AccessPortException, "Corrupt KNXnet/IP stream")
POCO_IMPLEMENT_EXCEPTION(SendAbandonedException, AccessPortException, "The sender gave up the confirmation wait")
POCO_IMPLEMENT_EXCEPTION(NoPreferredProtocolFoundException, AccessPortException, "No preferred protocol found")
POCO_IMPLEMENT_EXCEPTION(NoPreferredLayerFoundException, AccessPortException, "No preferred layer found")
POCO_IMPLEMENT_EXCEPTION(ProtocolNotSetException, AccessPortException, "The protocol is not set")
POCO_IMPLEMENT_EXCEPTION(LRawConfirmTimeoutException, AccessPortException, "L_Raw.con timeout")

POCO_IMPLEMENT_EXCEPTION(KnxNetIpException, AccessPortException, "KNXnet/IP exception")
POCO_IMPLEMENT_EXCEPTION(AnyErrorException, KnxNetIpException,
                         "Any further undefined, possibly implementation specific error has occurred")
POCO_IMPLEMENT_EXCEPTION(HostProtocolTypeException, KnxNetIpException, "The requested host protocol is not supported")
POCO_IMPLEMENT_EXCEPTION(VersionNotSupportedException, KnxNetIpException,
                         "The requested protocol version is not supported")
POCO_IMPLEMENT_EXCEPTION(SequenceNumberException, KnxNetIpException, "The received sequence number is out of order")
POCO_IMPLEMENT_EXCEPTION(ConnectionTypeException, KnxNetIpException,
                         "The device does not support the requested connection type")
POCO_IMPLEMENT_EXCEPTION(ConnectionOptionException, KnxNetIpException,
                         "The device does not support one or more requested connection options")
POCO_IMPLEMENT_EXCEPTION(NoMoreConnectionsException, KnxNetIpException, "Device can not open any more connections")
POCO_IMPLEMENT_EXCEPTION(TunnelingLayerException, KnxNetIpException,
                         "The device does not support the requested tunneling layer")
POCO_IMPLEMENT_EXCEPTION(ConnectionIdException, KnxNetIpException,
                         "The device cannot find an active data connection with the specified ID")
POCO_IMPLEMENT_EXCEPTION(DataConnectionException, KnxNetIpException,
                         "The device detects an error concerning the data connection with the specified ID")
POCO_IMPLEMENT_EXCEPTION(KnxConnectionException, KnxNetIpException, "No connection to the KNX bus")
POCO_IMPLEMENT_EXCEPTION(NoMoreUniqueConnectionsException, KnxNetIpException,
                         "Device has no more now unique additional addresses")
POCO_IMPLEMENT_EXCEPTION(AuthorisationErrorException, KnxNetIpException,
                         "The client is not authorized to use the requested individual address")
POCO_IMPLEMENT_EXCEPTION(TunnellingAddressException, KnxNetIpException,
                         "The requested individual address is not a tunneling individual address")
POCO_IMPLEMENT_EXCEPTION(ConnectionInUseException, KnxNetIpException, "The requested individual address is in use")
POCO_IMPLEMENT_EXCEPTION(DeviceManagementAlreadyOpenException, NoMoreConnectionsException,
                         "Device management connection already used by other client")
POCO_IMPLEMENT_EXCEPTION(RefusedRepetitionException, KnxNetIpException,
                         "The KNXnet/IP server refused the repetition of a request whose first sending may have "
                         "taken effect")

POCO_IMPLEMENT_EXCEPTION(NegativeResponseException, AccessPortException, "Negative Response")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseMemoryErrorException, NegativeResponseException,
                         "NegativeResponse: Memory error")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseCommandInvalidException, NegativeResponseException,
                         "NegativeResponse: Command invalid")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseCommandImpossibleException, NegativeResponseException,
                         "NegativeResponse: Command impossible")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseLengthExceedsMaxApduException, NegativeResponseException,
                         "NegativeResponse: Device capabilities")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseDataOverflowException, NegativeResponseException,
                         "NegativeResponse: Data overflow")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseDataMinException, NegativeResponseException,
                         "NegativeResponse: Out of MinRange")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseDataMaxException, NegativeResponseException,
                         "NegativeResponse: Out of MaxRange")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseDataVoidException, NegativeResponseException, "NegativeResponse: Void data")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseTemporarilyNotAvailableException, NegativeResponseException,
                         "NegativeResponse: Temporarily not available")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseAccessWriteOnlyException, NegativeResponseException,
                         "NegativeResponse: Write only")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseAccessReadOnlyException, NegativeResponseException,
                         "NegativeResponse: Read only")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseAccessDeniedException, NegativeResponseException,
                         "NegativeResponse: Access denied")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseAddressVoidException, NegativeResponseException,
                         "NegativeResponse: Void address")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseDataTypeConflictException, NegativeResponseException,
                         "NegativeResponse: Data type conflict")

namespace {

// Fetched on the first call and then reused; the function-local static is set up once even when
// several threads throw at the same time.
Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.Exception");
    return instance;
}

}  // namespace

void throwKnxNetIpStatusException(unsigned char status)
{
    // Only these bytes have classes, and zero returns, so callers can pass every status they read
    // without testing it first. For example, 0x24 throws NoMoreConnectionsException, which a
    // handler for KnxNetIpException or AccessPortException also catches.
    switch (status) {
    case 0x00: return;
    case 0x01: throw HostProtocolTypeException();
    case 0x02: throw VersionNotSupportedException();
    case 0x04: throw SequenceNumberException();
    case 0x0F: throw AnyErrorException();
    case 0x21: throw ConnectionIdException();
    case 0x22: throw ConnectionTypeException();
    case 0x23: throw ConnectionOptionException();
    case 0x24: throw NoMoreConnectionsException();
    case 0x25: throw NoMoreUniqueConnectionsException();
    case 0x26: throw DataConnectionException();
    case 0x27: throw KnxConnectionException();
    case 0x28: throw AuthorisationErrorException();
    case 0x29: throw TunnelingLayerException();
    case 0x2D: throw TunnellingAddressException();
    case 0x2E: throw ConnectionInUseException();
    // Any other byte leaves the switch and ends in the generic exception below, so the function
    // never returns for a non-zero status.
    default: break;
    }
    Poco::Logger& log = logger();
    // The level is checked first so that the message is formatted only when a warning would be
    // written.
    if (log.warning())
        log.warning(fmt::format("Unknown KNXnet/IP status code {}", status), __FILE__, __LINE__);
    // Passing the status as the code makes the code of this class vary, unlike every other class
    // here; 0x2A gives code 42.
    throw KnxNetIpException(fmt::format("Unknown KNXnet/IP status code 0x{:02X}", status), status);
}

// Looks at most one level of nesting. A failure that is itself an AccessPortException is judged as
// it stands even when it carries a nested exception. A RefusedRepetitionException carries its
// status exception nested, and looking inside it would find a KnxNetIpException and answer true.
bool isRefusedUnsent(const Poco::Exception& failure)
{
    // The port's exception: the failure itself, or the one that the kernel's failure carries.
    const bool carried = failure.nested() != nullptr && dynamic_cast<const AccessPortException*>(&failure) == nullptr;
    const Poco::Exception* port = carried ? failure.nested() : &failure;
    // Tested before the KnxNetIpException check because RefusedRepetitionException derives from
    // KnxNetIpException and would otherwise count as refused and unsent.
    if (dynamic_cast<const RefusedRepetitionException*>(port) != nullptr)
        return false;
    // Derived classes count too: DeviceManagementAlreadyOpenException passes through
    // NoMoreConnectionsException, and a KnxNetIpException thrown for an unknown status passes as
    // well. Anything outside these two branches, such as a socket error or a timeout, gives false.
    return dynamic_cast<const PortOpenException*>(port) != nullptr
        || dynamic_cast<const KnxNetIpException*>(port) != nullptr;
}

void throwNegativeResponseException(unsigned char returnCode, const std::string& message)
{
    // Codes 0xF1 to 0xFE each map to one class. Every other non-zero code, such as 0x01 or 0xFF,
    // throws the base NegativeResponseException, so a handler for the base catches every outcome.
    // The message goes unchanged to whichever class is thrown.
    switch (returnCode) {
    // Zero means success and returns without throwing; the message is then unused.
    case 0x00: return;
    case 0xF1: throw NegativeResponseMemoryErrorException(message);
    case 0xF2: throw NegativeResponseCommandInvalidException(message);
    case 0xF3: throw NegativeResponseCommandImpossibleException(message);
    case 0xF4: throw NegativeResponseLengthExceedsMaxApduException(message);
    case 0xF5: throw NegativeResponseDataOverflowException(message);
    case 0xF6: throw NegativeResponseDataMinException(message);
    case 0xF7: throw NegativeResponseDataMaxException(message);
    case 0xF8: throw NegativeResponseDataVoidException(message);
    case 0xF9: throw NegativeResponseTemporarilyNotAvailableException(message);
    case 0xFA: throw NegativeResponseAccessWriteOnlyException(message);
    case 0xFB: throw NegativeResponseAccessReadOnlyException(message);
    case 0xFC: throw NegativeResponseAccessDeniedException(message);
    case 0xFD: throw NegativeResponseAddressVoidException(message);
    case 0xFE: throw NegativeResponseDataTypeConflictException(message);
    default: throw NegativeResponseException(message);
    }
}

}  // namespace vormek::access
