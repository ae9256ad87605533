#include "app/RepeatedValues.h"

#include "app/device/Certificate.h"
#include "core/UserDialogs.h"

#include <algorithm>

namespace talvo {

std::string serialNumberAndFdskText(const Bytes& serialNumber, bool fdsk)
{
    std::string text = serialNumber.empty() ? "" : "the serial number " + serialNumberText(serialNumber);
    if (fdsk)
        text += text.empty() ? "the FDSK" : " and the FDSK";
    return text;
}

RepeatedValues::RepeatedValues(const WrittenModules& writtenModules, const Bytes& serialNumber, const Bytes& fdsk)
    : _repeated(writtenModules.repeatedBy(serialNumber, fdsk))
{
    for (const WrittenModules::Entry& entry : _repeated) {
        if (!serialNumber.empty() && entry.serialNumber == serialNumber)
            _serialNumber = serialNumber;
        _fdsk = _fdsk || (!fdsk.empty() && entry.fdsk == fdsk);
        _mayHaveBeenWritten = _mayHaveBeenWritten || entry.mayHaveBeenWritten;
        // A module that does not answer as the one may still be the one where the outcome is not known.
        _known = _known && !entry.module.empty() && !entry.mayHaveBeenWritten;
    }
}

TargetDevice::ModuleCheck RepeatedValues::check() const
{
    if (_repeated.empty())
        return {};
    return [repeated = _repeated, confirmed = _confirmed](const Bytes& module) {
        return WrittenModules::isModuleOf(repeated, module)
            || std::find(confirmed.begin(), confirmed.end(), module) != confirmed.end();
    };
}

bool RepeatedValues::confirm(const Bytes& moduleSerialNumber)
{
    qcl::MessageBoxRequest question;
    question.icon = QMessageBox::Warning;
    question.title = QObject::tr("Write");
    question.text = QString::fromStdString(what());
    const std::string held = heldBy(moduleSerialNumber);
    question.informativeText = QString::fromStdString((held.empty() ? "" : held + " ") + "Write "
        + (_fdsk && !_serialNumber.empty() ? "them" : "it") + " into this module too?");
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::No;
    if (qcl::UserDialogs::instance().ask(question) != QMessageBox::Yes)
        return false;
    _confirmed.push_back(moduleSerialNumber);
    return true;
}

std::string RepeatedValues::text(const Bytes& moduleSerialNumber) const
{
    const std::string held = heldBy(moduleSerialNumber);
    return what() + (held.empty() ? "" : "\n" + held);
}

std::string RepeatedValues::what() const
{
    std::string text = serialNumberAndFdskText(_serialNumber, _fdsk);
    if (!text.empty())
        text[0] = 'T';
    return text + " in the table " + (_mayHaveBeenWritten ? "may have gone" : "went")
        + (_known ? " into another module." : " into a module that cannot be told apart from this one.");
}

std::string RepeatedValues::heldBy(const Bytes& moduleSerialNumber)
{
    if (moduleSerialNumber.empty())
        return {};
    return "This module holds serial number " + serialNumberText(moduleSerialNumber) + ".";
}

}  // namespace talvo
