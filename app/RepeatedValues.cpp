#include "app/RepeatedValues.h"

#include "app/device/WriteLog.h"
#include "core/UserDialogs.h"
#include "knx/AddressText.h"

#include <algorithm>

namespace talvo {

namespace {

// What of the table's values an earlier write put into its module; the headline names them.
std::string valuesText(bool serialNumber, bool fdsk)
{
    if (serialNumber && fdsk)
        return "the serial number and the FDSK";
    return serialNumber ? "the serial number" : "the FDSK";
}

std::string outcomeText(bool mayHaveBeenWritten)
{
    return mayHaveBeenWritten ? "may have been written" : "written";
}

std::string addressText(unsigned short individualAddress)
{
    return vormek::knx::formatIndividualAddressPlain(individualAddress);
}

}  // namespace

std::string serialNumberAndFdskText(const Bytes& serialNumber, bool fdsk)
{
    std::string text = serialNumber.empty() ? "" : "the serial number " + serialNumberText(serialNumber);
    if (fdsk)
        text += text.empty() ? "the FDSK" : " and the FDSK";
    return text;
}

RepeatedValues::RepeatedValues(const WrittenModules& writtenModules, const Bytes& serialNumber, const Bytes& fdsk,
    const std::string& logFolder, unsigned short individualAddress)
    : _repeated(writtenModules.repeatedBy(serialNumber, fdsk))
    , _serialNumber(serialNumber)
    , _fdsk(fdsk)
    , _individualAddress(individualAddress)
{
    if (logFolder.empty())
        return;
    // A file that an earlier write of this run recorded is told with that write.
    for (CertificateFile& file : certificateFilesOf(logFolder, serialNumber)) {
        if (std::none_of(_repeated.begin(), _repeated.end(),
                [&file](const WrittenModules::Entry& entry) { return entry.certificateFile == file.name; }))
            _files.push_back(std::move(file));
    }
}

TargetDevice::ModuleCheck RepeatedValues::check() const
{
    if (_repeated.empty() && _files.empty())
        return {};
    return [inThisRun = !_repeated.empty(), serialNumber = _serialNumber, confirmed = _confirmed](
               const Bytes& module) {
        if (std::find(confirmed.begin(), confirmed.end(), module) != confirmed.end())
            return true;
        return !inThisRun && !module.empty() && module == serialNumber;
    };
}

bool RepeatedValues::confirm(const Bytes& moduleSerialNumber)
{
    qcl::MessageBoxRequest question;
    question.icon = QMessageBox::Warning;
    question.title = QObject::tr("Write");
    question.text = QString::fromStdString(earlier(moduleSerialNumber));
    question.informativeText = QString::fromStdString(
        heldBy(moduleSerialNumber) + " Write " + them(moduleSerialNumber) + " into this module all the same?");
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::No;
    if (qcl::UserDialogs::instance().ask(question) != QMessageBox::Yes)
        return false;
    _confirmed.push_back(moduleSerialNumber);
    return true;
}

std::string RepeatedValues::text(const Bytes& moduleSerialNumber) const
{
    return earlier(moduleSerialNumber) + "\n" + heldBy(moduleSerialNumber);
}

std::string RepeatedValues::notConfirmed(const Bytes& moduleSerialNumber) const
{
    std::string why = what(moduleSerialNumber);
    why[0] = 't';
    return "Nothing was written: " + why + ", and writing " + them(moduleSerialNumber)
        + " into this module was not confirmed.";
}

bool RepeatedValues::filesCount(const Bytes& moduleSerialNumber) const
{
    return !_files.empty() && moduleSerialNumber != _serialNumber;
}

RepeatedValues::Repeated RepeatedValues::repeated(const Bytes& moduleSerialNumber) const
{
    Repeated repeated;
    repeated.serialNumber = filesCount(moduleSerialNumber);
    repeated.went = repeated.serialNumber
        && std::any_of(_files.begin(), _files.end(),
            [](const CertificateFile& file) { return file.outcome == CertificateOutcome::Written; });
    for (const WrittenModules::Entry& entry : _repeated) {
        const TargetDevice::WriteOutcome& write = entry.write;
        const bool serialNumber = !_serialNumber.empty() && write.serialNumber.value == _serialNumber;
        const bool fdsk = !_fdsk.empty() && write.fdsk.value == _fdsk;
        repeated.serialNumber = repeated.serialNumber || serialNumber;
        repeated.fdsk = repeated.fdsk || fdsk;
        repeated.went = repeated.went || (serialNumber && !write.serialNumber.mayHaveBeenWritten)
            || (fdsk && !write.fdsk.mayHaveBeenWritten);
    }
    return repeated;
}

std::string RepeatedValues::what(const Bytes& moduleSerialNumber) const
{
    const Repeated values = repeated(moduleSerialNumber);
    std::string text = serialNumberAndFdskText(values.serialNumber ? _serialNumber : Bytes{}, values.fdsk);
    if (!text.empty())
        text[0] = 'T';
    return text + " in the table " + (values.went ? "went" : "may have gone") + " into a module before";
}

std::string RepeatedValues::earlier(const Bytes& moduleSerialNumber) const
{
    std::string text = what(moduleSerialNumber) + ":";
    for (const std::string& write : earlierWrites(moduleSerialNumber))
        text += "\n" + write;
    return text;
}

std::vector<std::string> RepeatedValues::earlierWrites(const Bytes& moduleSerialNumber) const
{
    std::vector<std::string> writes;
    for (const WrittenModules::Entry& entry : _repeated) {
        const TargetDevice::WriteOutcome& write = entry.write;
        const bool serialNumber = !_serialNumber.empty() && write.serialNumber.value == _serialNumber;
        const bool fdsk = !_fdsk.empty() && write.fdsk.value == _fdsk;
        const bool unknown = (serialNumber && write.serialNumber.mayHaveBeenWritten)
            || (fdsk && write.fdsk.mayHaveBeenWritten);
        const std::string module = write.moduleSerialNumber.empty()
            ? "whose serial number is not known"
            : "that held serial number " + serialNumberText(write.moduleSerialNumber) + " before";
        writes.push_back(logTimeText(entry.time) + ", the module at " + addressText(entry.individualAddress) + " "
            + module + ": " + valuesText(serialNumber, fdsk) + " " + outcomeText(unknown) + ".");
    }
    if (filesCount(moduleSerialNumber)) {
        for (const CertificateFile& file : _files)
            writes.push_back(file.time + ", certificate file " + file.name + " in the log folder: the serial number "
                + outcomeText(file.outcome == CertificateOutcome::MayHaveBeenWritten) + ".");
    }
    return writes;
}

std::string RepeatedValues::heldBy(const Bytes& moduleSerialNumber) const
{
    const std::string module = "This module, at " + addressText(_individualAddress) + ",";
    if (moduleSerialNumber.empty())
        return module + " does not tell its serial number.";
    return module + " holds serial number " + serialNumberText(moduleSerialNumber) + ".";
}

std::string RepeatedValues::them(const Bytes& moduleSerialNumber) const
{
    const Repeated values = repeated(moduleSerialNumber);
    return values.serialNumber && values.fdsk ? "them" : "it";
}

}  // namespace talvo
