/*
 * Adds the silent device's address to a failure's message: the exception being handled is
 * rethrown, it and its nested causes are checked in turn, and the first no-answer failure among
 * them gives the note.
 */
#include "app/UnansweredDeviceNote.h"

#include "knx/AddressText.h"
#include "services/ServicesException.h"

#include <QCoreApplication>

namespace talvo {

namespace {

bool isUnanswered(const Poco::Exception& failure)
{
    using namespace vormek::services;
    // The interface's missing confirmation is no silence of the device.
    if (dynamic_cast<const InterfaceConfirmTimeoutException*>(&failure))
        return false;
    return dynamic_cast<const ConfirmTimeoutException*>(&failure)
        || dynamic_cast<const ConnectionFailedNoResponseException*>(&failure)
        || dynamic_cast<const NoResponseFromDeviceException*>(&failure);
}

}  // namespace

QString unansweredDeviceNote(unsigned short address)
{
    try {
        // Rethrows the exception in flight; with none, the program terminates. Exceptions not
        // derived from Poco::Exception give an empty note.
        throw;
    } catch (const Poco::Exception& e) {
        for (const Poco::Exception* cause = &e; cause; cause = cause->nested()) {
            if (!isUnanswered(*cause))
                continue;
            const auto text = QString::fromStdString(vormek::knx::formatIndividualAddressPlain(address));
            return QCoreApplication::translate("talvo::MainWindow", "\nNo answer from device with individual address %1")
                .arg(text);
        }
    } catch (...) {
    }
    return {};
}

}  // namespace talvo
