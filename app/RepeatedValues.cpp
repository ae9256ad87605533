/*
 * Decides whether a write repeats values already on record, and words the question and the log
 * texts about it. The constructor copies this run's write records and loads earlier certificates
 * from the log folder only when there is a folder and a value to write. records() then matches
 * both sources against the module's serial number and builds a Records summary, which asks,
 * headline, earlier, them and notConfirmed all read from. check() captures the whole object by
 * value, so the test it returns owns its own data.
 */
#include "app/RepeatedValues.h"

#include "app/device/CertificateRecords.h"
#include "app/device/WriteLog.h"
#include "core/UserDialogs.h"
#include "knx/AddressText.h"

#include <algorithm>
#include <cctype>

namespace talvo {

namespace {

std::string addressText(unsigned short individualAddress)
{
    return vormek::knx::formatIndividualAddressPlain(individualAddress);
}

}  // namespace

std::string serialNumberAndFdskText(const Bytes& serialNumber, bool fdsk)
{
    // With a serial number and fdsk true the result is "the serial number <serial> and the FDSK".
    // With no serial number it is "the FDSK", and with neither it is empty.
    std::string text = serialNumber.empty() ? "" : "the serial number " + serialNumberText(serialNumber);
    if (fdsk)
        text += text.empty() ? "the FDSK" : " and the FDSK";
    return text;
}

RepeatedValues::RepeatedValues(const WrittenModules& writtenModules, const Bytes& serialNumber, const Bytes& fdsk,
    const std::string& logFolder, unsigned short individualAddress)
    : _writes(writtenModules)
    , _serialNumber(serialNumber)
    , _fdsk(fdsk)
    , _individualAddress(individualAddress)
{
    // Returning early leaves _files empty, so only this run's writes are matched when there is no
    // log folder or nothing to write.
    if (logFolder.empty() || (serialNumber.empty() && fdsk.empty()))
        return;
    _files = earlierCertificatesIn(logFolder, writtenModules);
}

TargetDevice::ModuleCheck RepeatedValues::check() const
{
    // The copy answers true (the module passes) exactly when asks is false for that module's
    // serial number.
    return [repeated = *this](const Bytes& module) { return !repeated.asks(module); };
}

bool RepeatedValues::asks(const Bytes& moduleSerialNumber) const
{
    // A serial number the user has already confirmed is never asked about again. Any other module
    // is asked about only when records finds a write, a file or an unknown held serial number.
    return std::find(_confirmed.begin(), _confirmed.end(), moduleSerialNumber) == _confirmed.end()
        && records(moduleSerialNumber).any();
}

bool RepeatedValues::confirm(const TargetDevice::WriteOutcome& module)
{
    const Bytes& moduleSerialNumber = module.moduleSerialNumber;
    qcl::MessageBoxRequest question;
    question.icon = QMessageBox::Warning;
    question.title = QObject::tr("Write");
    question.text = QString::fromStdString(earlier(moduleSerialNumber));
    question.informativeText = QString::fromStdString(heldBy(module) + " Write "
        + them(records(moduleSerialNumber)) + " into this module all the same?");
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    // No is the default button, so Enter declines. Only an explicit Yes adds the module to
    // _confirmed.
    question.defaultButton = QMessageBox::No;
    if (qcl::UserDialogs::instance().ask(question) != QMessageBox::Yes)
        return false;
    _confirmed.push_back(moduleSerialNumber);
    return true;
}

std::string RepeatedValues::text(const TargetDevice::WriteOutcome& module) const
{
    return earlier(module.moduleSerialNumber) + "\n" + heldBy(module);
}

std::string RepeatedValues::notConfirmed(const TargetDevice::WriteOutcome& module) const
{
    const Records found = records(module.moduleSerialNumber);
    std::string why = headline(found);
    // The headline is lowercased at its first character so that it reads on after "Nothing was
    // written: ".
    why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return "Nothing was written: " + why + ", and writing " + them(found) + " into this module was not confirmed.";
}

RepeatedValues::Records RepeatedValues::records(const Bytes& moduleSerialNumber) const
{
    Records found;
    // The serial number the module holds after the write counts when the FDSK goes in under it, or
    // when it goes in itself and the module holds another one (or cannot tell).
    const Bytes& held = _serialNumber.empty() ? moduleSerialNumber : _serialNumber;
    // Example: with no serial number to write and module serial S, held becomes S only if an FDSK
    // goes in. With T to write into a module holding S, held is T. With T to write into a module
    // already holding T and no FDSK, held stays empty.
    if (!held.empty() && (!_fdsk.empty() || (!_serialNumber.empty() && moduleSerialNumber != _serialNumber)))
        found.held = held;
    // An FDSK alone into a module that does not tell its serial number: nothing can be checked.
    found.heldUnknown = held.empty() && !_fdsk.empty();
    // Writes of this run are matched by the values written now and by held, as repeatedBy selects
    // them.
    found.writes = _writes.repeatedBy(_serialNumber, _fdsk, found.held);
    // Files are matched by the text form of held, so none match when held is empty.
    for (const CertificateFile& file : _files)
        if (!found.held.empty() && file.serialNumber == serialNumberText(found.held))
            found.files.push_back(file);
    // A matching file already puts held on record; the loop below can set this flag as well.
    found.heldOnRecord = !found.files.empty();
    for (const WrittenModules::Entry& entry : found.writes) {
        const TargetDevice::WriteOutcome& write = entry.write;
        const bool serialNumber = !_serialNumber.empty() && write.serialNumber.value == _serialNumber;
        const bool fdsk = !_fdsk.empty() && write.fdsk.value == _fdsk;
        const bool held = !found.held.empty() && entry.heldSerialNumber() == found.held;
        found.serialNumber = found.serialNumber || serialNumber;
        found.fdsk = found.fdsk || fdsk;
        found.heldOnRecord = found.heldOnRecord || held;
        // The table's serial number was in the module when it was read from it or written with an
        // outcome; the table's FDSK when it was written with one.
        found.went = found.went || ((serialNumber || (held && !_serialNumber.empty())) && !write.serialNumber.unknown())
            || (fdsk && !write.fdsk.mayHaveBeenWritten);
    }
    // When a serial number is written, a non-empty held equals it, so held being on record folds
    // into the serial-number flag. A file whose outcome is Written also proves that the value went
    // in.
    if (!_serialNumber.empty() && found.heldOnRecord) {
        found.serialNumber = true;
        found.went = found.went || std::any_of(found.files.begin(), found.files.end(), [](const CertificateFile& file) {
            return file.outcome == CertificateOutcome::Written;
        });
    }
    return found;
}

std::string RepeatedValues::headline(const Records& records) const
{
    std::string text;
    // Example: only the serial flag set and went false gives "the serial number X in the table may
    // have gone into a module before", which the capitalisation below turns into "The ...".
    if (records.serialNumber || records.fdsk)
        text = serialNumberAndFdskText(records.serialNumber ? _serialNumber : Bytes{}, records.fdsk) + " in the table "
            + (records.went ? "went" : "may have gone") + " into a module before";
    // This clause appears only when no serial number is written, because otherwise the block above
    // has already folded it into the serial-number clause.
    if (records.heldOnRecord && _serialNumber.empty())
        text += (text.empty() ? "" : ", and ") + std::string("serial number ") + serialNumberText(records.held)
            + ", which this module holds, is on record";
    if (records.heldUnknown)
        text += (text.empty() ? "" : ", and ") + std::string("this module did not give its serial number");
    // Every clause starts in lower case, so the first letter of the joined text is raised here.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string RepeatedValues::earlier(const Bytes& moduleSerialNumber) const
{
    const Records found = records(moduleSerialNumber);
    std::string text = headline(found) + ":";
    // Each write record goes on its own line, followed by each certificate file.
    for (const WrittenModules::Entry& entry : found.writes)
        text += "\n" + writeRecordLine(entry, _serialNumber, _fdsk, found.held);
    for (const CertificateFile& file : found.files)
        text += "\n" + certificateFileLine(file);
    // This is added only when an FDSK goes in under a serial number on record, the case in which
    // the two explanations cannot be told apart.
    if (found.heldOnRecord && !_fdsk.empty())
        text += "\nEither this module is the one written before, whose earlier certificate no longer says what it "
                "holds once this FDSK goes in, or two modules share serial number "
            + serialNumberText(found.held) + "; the program cannot tell which.";
    if (found.heldUnknown)
        text += "\nWhether this module was written before cannot be checked, and the certificate of this FDSK "
                "cannot be recorded until you give its serial number.";
    return text;
}

std::string writeRecordLine(
    const WrittenModules::Entry& entry, const Bytes& serialNumberWritten, const Bytes& fdskWritten, const Bytes& held)
{
    const TargetDevice::WriteOutcome& write = entry.write;
    // holds: the record's module holds the same serial number that this write leaves behind.
    const bool holds = !held.empty() && entry.heldSerialNumber() == held;
    std::string serialNumber;
    // An exact match is named as "the serial number". Otherwise a differing serial number is named
    // by its value, but only for a record whose module holds the same one.
    if (!serialNumberWritten.empty() && write.serialNumber.value == serialNumberWritten)
        serialNumber = "the serial number";
    else if (holds && write.serialNumber.any())
        serialNumber = "serial number " + serialNumberText(write.serialNumber.value);
    std::string fdsk;
    if (!fdskWritten.empty() && write.fdsk.value == fdskWritten)
        fdsk = "the FDSK";
    else if (holds && write.fdsk.any())
        fdsk = fdskWritten.empty() ? "an FDSK" : "another FDSK";
    // The line says "may have been written" if any part it names has that flag set.
    const bool unknown = (!serialNumber.empty() && write.serialNumber.mayHaveBeenWritten)
        || (!fdsk.empty() && write.fdsk.mayHaveBeenWritten);
    std::string module;
    // The module is described by the serial number read before the write, else by the one the user
    // gave, else as not known.
    if (!write.moduleSerialNumber.empty())
        module = "that held serial number " + serialNumberText(write.moduleSerialNumber) + " before";
    else if (!entry.givenSerialNumber.empty())
        module = "whose serial number was given as " + serialNumberText(entry.givenSerialNumber);
    else
        module = "whose serial number is not known";
    // Example: "<time>, the module at <address> that held serial number X before: the serial
    // number and the FDSK written."
    return logTimeText(entry.time) + ", the module at " + addressText(entry.individualAddress) + " " + module + ": "
        + serialNumber + (serialNumber.empty() || fdsk.empty() ? "" : " and ") + fdsk + " "
        + (unknown ? "may have been written" : "written") + ".";
}

std::string certificateFileLine(const CertificateFile& file)
{
    // An export is named by the path the write log noted, and a folder file by its name.
    const std::string where = file.exported ? "certificate exported to " + file.name + " (noted in the write log)"
                                            : "certificate file " + file.name + " in the log folder";
    return file.time + ", " + where + ": a certificate of serial number " + file.serialNumber
        + (file.outcome == CertificateOutcome::MayHaveBeenWritten ? ", marked \"may have been written\"" : "") + ".";
}

std::string RepeatedValues::heldBy(const TargetDevice::WriteOutcome& module) const
{
    const std::string thisModule = "This module, at " + addressText(_individualAddress) + ",";
    // The read serial number is shown when there is one. Otherwise the text gives the failure
    // reason in parentheses, or no reason when none was recorded.
    if (!module.moduleSerialNumber.empty())
        return thisModule + " holds serial number " + serialNumberText(module.moduleSerialNumber) + ".";
    const std::string& why = module.moduleSerialNumberFailure;
    return thisModule + " does not tell its serial number" + (why.empty() ? "" : " (" + why + ")") + ".";
}

std::string RepeatedValues::them(const Records& records) const
{
    // The FDSK also counts as named when it goes in under a serial number on record. Example:
    // serial and FDSK both named gives "them", one of them gives "it", and a record of neither (an
    // unknown held serial number) gives "the FDSK".
    const bool fdsk = records.fdsk || (records.heldOnRecord && !_fdsk.empty());
    if (records.serialNumber && fdsk)
        return "them";
    return records.serialNumber || records.fdsk ? "it" : "the FDSK";
}

}  // namespace talvo
