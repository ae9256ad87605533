/*
 * Defines the members of each exception class of the services family and maps KNX device return
 * codes onto them. Each POCO_IMPLEMENT_EXCEPTION gives its class its constructors, its fixed
 * display name, className, clone and rethrow. The code each class carries is the one its
 * declaration fixes, so codes live with the declarations and names live here. throwOnReturnCode is
 * where a device's return code becomes one of the NegativeResponse classes.
 */
#include "services/ServicesException.h"

#include "kernel/KernelException.h"

#include <typeinfo>

namespace vormek::services {

// Each line names the class, its base (which decides what a catch of the base also takes) and its
// display name. Two consequences follow from these pairs. CancelledAfterWriteException shares
// 0x2003 with its base, so only a catch by type tells it apart. ResponseTimeoutException has both
// the code and the display name of NoResponseFromDeviceException, so only its type distinguishes
// it from a plain missing answer. The five kernel failure classes take their names from the
// kernel's constants, so their texts stay those of the kernel's classes. className uses typeid,
// hence <typeinfo>.
POCO_IMPLEMENT_EXCEPTION(ServicesException, Poco::Exception, "vormekServices exception")
POCO_IMPLEMENT_EXCEPTION(ServicePortNotSetException, ServicesException, "Service port not set")
POCO_IMPLEMENT_EXCEPTION(OperationCancelledException, ServicesException, "Operation canceled")
POCO_IMPLEMENT_EXCEPTION(CancelledAfterWriteException, OperationCancelledException,
                         "Operation canceled, the write may have reached the device")
POCO_IMPLEMENT_EXCEPTION(NoResponseFromDeviceException, ServicesException, "No response from device")
POCO_IMPLEMENT_EXCEPTION(NegativeConfirmException, NoResponseFromDeviceException,
                         "No response from device (received negative L_Data.con)")
POCO_IMPLEMENT_EXCEPTION(ResponseTimeoutException, NoResponseFromDeviceException, "No response from device")
POCO_IMPLEMENT_EXCEPTION(InvalidInputParameterException, ServicesException, "Invalid input parameter")
POCO_IMPLEMENT_EXCEPTION(DeviceErrorException, ServicesException, "Device error")
POCO_IMPLEMENT_EXCEPTION(NoDeviceInProgModeException, ServicesException, "No device in programming mode")
POCO_IMPLEMENT_EXCEPTION(MoreDevicesInProgModeException, ServicesException, "More than one device in programming mode")
POCO_IMPLEMENT_EXCEPTION(AccessPortNotSetException, ServicesException, "Access port not set")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseException, ServicesException, "Negative Response")
POCO_IMPLEMENT_EXCEPTION(DisconnectedException, ServicesException, "Connection Disconnected")
POCO_IMPLEMENT_EXCEPTION(WriteOutcomeUnknownException, ServicesException,
                         "Outcome unknown, the write may have reached the device")
POCO_IMPLEMENT_EXCEPTION(RefusedRequestException, ServicesException, "The interface refused the request, nothing was sent")
POCO_IMPLEMENT_EXCEPTION(RefusedRepetitionException, ServicesException,
                         "The interface refused the repetition of the request, the first sending may have taken effect")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseDeviceProtectedException, NegativeResponseException,
                         "NegativeResponse: The device is protected and no valid key is known")
POCO_IMPLEMENT_EXCEPTION(ConfirmTimeoutException, ServicesException, kernel::ConfirmTimeoutName)
POCO_IMPLEMENT_EXCEPTION(InterfaceConfirmTimeoutException, ConfirmTimeoutException, kernel::InterfaceConfirmTimeoutName)
POCO_IMPLEMENT_EXCEPTION(ConnectionFailedException, ServicesException, kernel::ConnectionFailedName)
POCO_IMPLEMENT_EXCEPTION(ConnectionFailedNoResponseException, ConnectionFailedException,
                         kernel::ConnectionFailedNoResponseName)
POCO_IMPLEMENT_EXCEPTION(ConnectionFailedRejectedException, ConnectionFailedException,
                         kernel::ConnectionFailedRejectedName)
POCO_IMPLEMENT_EXCEPTION(NegativeResponseMemoryErrorException, NegativeResponseException, "NegativeResponse: Memory error")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseCommandInvalidException, NegativeResponseException,
                         "NegativeResponse: Command invalid")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseCommandImpossibleException, NegativeResponseException,
                         "NegativeResponse: Command impossible")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseLengthExceedsMaxApduException, NegativeResponseException,
                         "NegativeResponse: Device capabilities")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseDataOverflowException, NegativeResponseException, "NegativeResponse: Data overflow")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseDataMinException, NegativeResponseException, "NegativeResponse: Out of MinRange")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseDataMaxException, NegativeResponseException, "NegativeResponse: Out of MaxRange")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseDataVoidException, NegativeResponseException, "NegativeResponse: Void data")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseTemporarilyNotAvailableException, NegativeResponseException,
                         "NegativeResponse: Temporarily not available")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseAccessWriteOnlyException, NegativeResponseException, "NegativeResponse: Write only")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseAccessReadOnlyException, NegativeResponseException, "NegativeResponse: Read only")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseAccessDeniedException, NegativeResponseException,
                         "NegativeResponse: Access denied")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseAddressVoidException, NegativeResponseException, "NegativeResponse: Void address")
POCO_IMPLEMENT_EXCEPTION(NegativeResponseDataTypeConflictException, NegativeResponseException,
                         "NegativeResponse: Data type conflict")

void throwOnReturnCode(unsigned char returnCode)
{
    // Each class is thrown without a message, so its display text is the name alone. For example,
    // 0xFC throws NegativeResponseAccessDeniedException with code 0x20AC and text
    // "NegativeResponse: Access denied". A handler for NegativeResponseException takes it, as it
    // takes every throw below.
    switch (returnCode) {
    // Zero is the one success value: every other byte throws, so a call that returns means the
    // device reported success.
    case 0x00: return;
    case 0xF1: throw NegativeResponseMemoryErrorException();
    case 0xF2: throw NegativeResponseCommandInvalidException();
    case 0xF3: throw NegativeResponseCommandImpossibleException();
    case 0xF4: throw NegativeResponseLengthExceedsMaxApduException();
    case 0xF5: throw NegativeResponseDataOverflowException();
    case 0xF6: throw NegativeResponseDataMinException();
    case 0xF7: throw NegativeResponseDataMaxException();
    case 0xF8: throw NegativeResponseDataVoidException();
    case 0xF9: throw NegativeResponseTemporarilyNotAvailableException();
    case 0xFA: throw NegativeResponseAccessWriteOnlyException();
    case 0xFB: throw NegativeResponseAccessReadOnlyException();
    case 0xFC: throw NegativeResponseAccessDeniedException();
    case 0xFD: throw NegativeResponseAddressVoidException();
    case 0xFE: throw NegativeResponseDataTypeConflictException();
    // Reached by 0x01 to 0xF0 and by 0xFF. These throw the base class itself, with code 0x200E and
    // text "Negative Response", so a test of the code tells an unknown return code from the
    // fourteen known ones (0x20A1 to 0x20AE). NegativeResponseDeviceProtectedException is never
    // thrown by this map.
    default: throw NegativeResponseException();
    }
}

}  // namespace vormek::services
