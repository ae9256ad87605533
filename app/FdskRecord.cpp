#include "app/FdskRecord.h"

#include "app/CertificateExport.h"
#include "app/device/CertificateRecords.h"
#include "app/device/ProcedureExceptions.h"
#include "app/device/WriteLog.h"
#include "core/UserDialogs.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>

#include <algorithm>
#include <exception>

namespace talvo {

namespace {

// The certificate of the FDSK that a write put, or may have put, into the module, under the serial
// number the module holds: the one that went in, or the one it answered with before the write.
struct WrittenCertificate
{
    // Empty when none can be made: no FDSK went in, the module's serial number is not known, or
    // the two make none.
    Certificate certificate;
    Bytes serialNumber;
    CertificateOutcome outcome = CertificateOutcome::Written;
};

WrittenCertificate writtenCertificate(const TargetDevice::WriteOutcome& outcome)
{
    WrittenCertificate written;
    if (!outcome.fdsk.any())
        return written;
    written.serialNumber = outcome.heldSerialNumber();
    written.outcome
        = outcome.mayHaveBeenWritten() ? CertificateOutcome::MayHaveBeenWritten : CertificateOutcome::Written;
    written.certificate = deriveCertificate(written.serialNumber, outcome.fdsk.value, written.outcome);
    return written;
}

// What became of a write's certificate in the log folder: the name of its file, or why an FDSK
// that went into the module has no certificate there, or why its file could not be stored.
struct RecordedCertificate
{
    std::string file;
    std::string failure;
};

// Logs the certificate and stores its file in the log folder, named after the module's serial
// number and the time of the write. A write that put a serial number but no FDSK into the module
// has no certificate: the log says that the module keeps its earlier FDSK.
RecordedCertificate recordCertificate(WriteLog* log, const TargetDevice& device,
    const TargetDevice::WriteOutcome& outcome, const WrittenCertificate& written, const std::string& logFolder,
    std::time_t writeTime)
{
    RecordedCertificate recorded;
    if (!outcome.fdsk.any()) {
        if (log && outcome.serialNumber.any() && device.hasItem(FdskItem))
            log->note(FdskRecord::NoFdskWentIn);
        return recorded;
    }
    if (written.serialNumber.empty()) {
        recorded.failure = "Certificate not recorded: the serial number of this module is not known.";
    } else if (written.certificate.isEmpty()) {
        recorded.failure = "Certificate not recorded: none can be made of the module's serial number and FDSK.";
    } else if (!log) {
        recorded.failure = "Certificate not recorded: no log folder is chosen.";
    } else {
        log->additionalItems();
        log->maskedItem(device.itemById(CertificateItem).name);
        log->separator();
        try {
            recorded.file = Poco::Path(writeCertificateFile(
                                           logFolder, written.serialNumber, written.certificate.svg, writeTime,
                                           written.outcome))
                                .getFileName();
        } catch (...) {
            recorded.failure = "Certificate file not written: " + failureText(std::current_exception()) + ".";
        }
    }
    if (log && !recorded.failure.empty())
        log->note(recorded.failure);
    return recorded;
}

// When an FDSK went into the module and something of its record is missing: the note (logged too)
// that it stays in the table, where its certificate can still be had; else empty.
std::string keptFdskNote(WriteLog* log, const TargetDevice::WriteOutcome& outcome, const WrittenCertificate& written,
    const std::string& certificateFailure, const std::string& optionsDue)
{
    if (!outcome.fdsk.any() || (certificateFailure.empty() && (!log || log->failure().empty())))
        return {};
    std::string note = outcome.fdsk.mayHaveBeenWritten ? "The FDSK that may have been written" : "The written FDSK";
    note += " stays in the table";
    if (!optionsDue.empty())
        note += ", and " + optionsDue + " did not run";
    if (written.serialNumber.empty())
        note += ": export its certificate from the table, which asks for the serial number of this module";
    else if (!written.certificate.isEmpty())
        note += ": export the certificate of serial number " + serialNumberText(written.serialNumber)
            + " from the table";
    if (!written.certificate.isEmpty() && log)
        note += " once the log folder is mended";
    note += ".";
    if (log)
        log->note(note);
    return note;
}

}  // namespace

const char* const FdskRecord::NoFdskWentIn
    = "No certificate: no FDSK went into this module, which keeps its earlier FDSK.";

FdskRecord::Recorded FdskRecord::record(WriteLog* log, const TargetDevice& device,
    const TargetDevice::WriteOutcome& outcome, const std::string& logFolder, std::time_t writeTime,
    const std::string& optionsDue)
{
    const WrittenCertificate written = writtenCertificate(outcome);
    const RecordedCertificate recorded = recordCertificate(log, device, outcome, written, logFolder, writeTime);
    const auto write = _writes.add({outcome, writeTime, device.getIndividualAddress(), recorded.file, {}, {}});
    if (!recorded.file.empty())
        _held.erase(std::remove_if(_held.begin(), _held.end(),
                        [&](const UnrecordedFdsk& held) {
                            return held.isRecordedBy(written.serialNumber, outcome.fdsk.value);
                        }),
            _held.end());
    else if (outcome.fdsk.any() && write)
        hold(UnrecordedFdsk(outcome.fdsk.value, outcome.fdsk.mayHaveBeenWritten, device.getIndividualAddress(),
            written.serialNumber, writeTime, *write));
    return {recorded.failure, keptFdskNote(log, outcome, written, recorded.failure, optionsDue)};
}

void FdskRecord::hold(UnrecordedFdsk fdsk)
{
    // One certificate records a key in a module known by its serial number, whatever the writes;
    // modules whose serial number is not known cannot be told apart.
    const auto same = std::find_if(_held.begin(), _held.end(), [&fdsk](const UnrecordedFdsk& held) {
        return held.isRecordedBy(fdsk.serialNumber(), fdsk.fdsk());
    });
    if (same != _held.end())
        *same = std::move(fdsk);
    else
        _held.push_back(std::move(fdsk));
}

CertificateOutcome FdskRecord::outcomeOf(const Bytes& serialNumber, const Bytes& fdsk) const
{
    return _writes.mayHaveBeenWritten(serialNumber, fdsk) ? CertificateOutcome::MayHaveBeenWritten
                                                          : CertificateOutcome::Written;
}

Certificate FdskRecord::certificateOf(const Bytes& serialNumber, const Bytes& fdsk) const
{
    return deriveCertificate(serialNumber, fdsk, outcomeOf(serialNumber, fdsk));
}

bool FdskRecord::holds(const Bytes& fdsk) const
{
    return std::any_of(_held.begin(), _held.end(), [&fdsk](const UnrecordedFdsk& held) { return held.fdsk() == fdsk; });
}

bool FdskRecord::askToDrop(QWidget* parent, const QString& action)
{
    if (_held.empty())
        return true;
    qcl::MessageBoxRequest question;
    question.parent = parent;
    question.icon = QMessageBox::Warning;
    question.title = QObject::tr("FDSK certificate");
    question.text = QString::fromStdString(unrecordedFdskText(_held));
    question.informativeText = (_held.size() == 1 ? QObject::tr("%1 Export its certificate first, or discard it?")
                                                  : QObject::tr("%1 Export their certificates first, or discard them?"))
                                   .arg(action);
    question.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    question.defaultButton = QMessageBox::Save;
    question.buttonTexts[QMessageBox::Save] = QObject::tr("Export");
    const QMessageBox::StandardButton answer = qcl::UserDialogs::instance().ask(question);
    if (answer == QMessageBox::Discard) {
        discard(parent);
        return true;
    }
    if (answer != QMessageBox::Save)
        return false;
    try {
        return exportHeld(parent);
    } catch (const Poco::Exception& e) {
        qcl::UserDialogs::instance().critical(
            parent, QObject::tr("Exception"), QString::fromStdString(e.displayText()));
        return false;
    }
}

bool FdskRecord::exportHeld(QWidget* parent)
{
    while (!_held.empty()) {
        if (!exportOne(parent, _held.front()))
            return false;
        _held.erase(_held.begin());
    }
    return true;
}

bool FdskRecord::exportOne(QWidget* parent, const UnrecordedFdsk& held)
{
    const bool given = held.serialNumber().empty();
    const Bytes serialNumber = given ? askModuleSerialNumber(parent, held, _writes, _logFolder) : held.serialNumber();
    if (serialNumber.empty())
        return false;
    const Certificate certificate = held.certificate(serialNumber);
    if (certificate.isEmpty()) {
        qcl::UserDialogs::instance().warning(parent, QObject::tr("FDSK certificate"),
            QString::fromStdString("No certificate can be made of serial number " + serialNumberText(serialNumber)
                + " and the FDSK in the table."));
        return false;
    }
    std::string path;
    try {
        path = saveCertificateAs(parent, certificate, held.fileName(serialNumber));
    } catch (const Poco::Exception& e) {
        note(parent, {held.notExportedText(std::time(nullptr), serialNumber, e.displayText())});
        throw;
    }
    if (path.empty())
        return false;
    if (given)
        _writes.giveSerialNumber(held.write(), serialNumber);
    _writes.noteExport(held.write(), oneLine(path));
    // The line is on the disk before the key is let go: after a restart it is the export's record.
    note(parent, {held.exportedText(std::time(nullptr), path, given ? serialNumber : Bytes{})},
        QObject::tr("The export to %1 is not noted in the write log, so after a restart a write does not know "
                    "that serial number %2 has a certificate on record.")
            .arg(QString::fromStdString(path), QString::fromStdString(serialNumberText(serialNumber))));
    return true;
}

bool FdskRecord::exportCertificate(QWidget* parent, const Bytes& serialNumber, const Bytes& fdsk) const
{
    const Certificate certificate = certificateOf(serialNumber, fdsk);
    if (certificate.isEmpty())
        return false;
    const std::string name = certificateFileName(serialNumber, std::time(nullptr), outcomeOf(serialNumber, fdsk));
    return !saveCertificateAs(parent, certificate, name).empty();
}

void FdskRecord::discard(QWidget* parent)
{
    std::vector<std::string> lines;
    for (const UnrecordedFdsk& held : _held)
        lines.push_back(held.discardedText(std::time(nullptr)));
    note(parent, lines);
    _held.clear();
}

void FdskRecord::note(QWidget* parent, const std::vector<std::string>& lines, const QString& missing) const
{
    if (_logFolder.empty())
        return;
    std::string failure;
    try {
        WriteLog log(_logFolder);
        for (const std::string& line : lines)
            log.note(line);
        log.sync();
        failure = log.failure();
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (failure.empty())
        return;
    QString text = QString::fromStdString("Write log not complete: " + failure);
    if (!missing.isEmpty())
        text += "\n" + missing;
    qcl::UserDialogs::instance().warning(parent, QObject::tr("Write log"), text);
}

}  // namespace talvo
