/*
 * Defines the device procedures' exception classes with their fixed names, and two helpers that
 * read a failure. isOutcomeUnknown walks a failure's chain of nested causes, looking for any of
 * three kinds of unknown outcome. failureText turns any stored exception into the text the write
 * log shows.
 */
#include "app/device/ProcedureExceptions.h"

#include "services/ServicesException.h"

#include <typeinfo>

namespace talvo {

POCO_IMPLEMENT_EXCEPTION(WriteStoppedException, Poco::Exception, "Write stopped")
POCO_IMPLEMENT_EXCEPTION(InterfaceLostException, Poco::Exception, "Connection to the interface lost")
POCO_IMPLEMENT_EXCEPTION(ProcedureGivenUpException, InterfaceLostException, "Connection to the interface lost")
POCO_IMPLEMENT_EXCEPTION(KeyNotChangedException, Poco::Exception, "Key not changed")
POCO_IMPLEMENT_EXCEPTION(KeyMayHaveChangedException, Poco::Exception, "Key may have changed")
POCO_IMPLEMENT_EXCEPTION(
    UnclearAnswerException, Poco::Exception, "Outcome unknown, the write may have reached the module")
POCO_IMPLEMENT_EXCEPTION(AnotherModuleException, Poco::Exception, "Another module")
POCO_IMPLEMENT_EXCEPTION(ShortAnswerException, Poco::Exception, "Answer too short")
POCO_IMPLEMENT_EXCEPTION(ConnectionEndedException, Poco::Exception, "Connection to the module ended")
POCO_IMPLEMENT_EXCEPTION(NotASerialNumberException, Poco::Exception, "Not a serial number")

bool isOutcomeUnknown(const Poco::Exception& failure)
{
    using namespace vormek::services;
    // The first matching cause decides, so an unknown outcome nested inside a
    // WriteStoppedException still counts.
    for (const Poco::Exception* cause = &failure; cause; cause = cause->nested())
        if (dynamic_cast<const WriteOutcomeUnknownException*>(cause)
            || dynamic_cast<const CancelledAfterWriteException*>(cause)
            || dynamic_cast<const UnclearAnswerException*>(cause))
            return true;
    return false;
}

std::string failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Poco::Exception& e) {
        return e.displayText();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

}  // namespace talvo
