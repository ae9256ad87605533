/*
 * Asks the user where to save an FDSK certificate, and for the serial number of a module that did
 * not report its own. The save shows a wait cursor while the owner file is written, and restores
 * it however writeOwnerFile ends. The serial number is parsed from the user's text, then looked up
 * among this run's writes and, when a log folder is given, the certificate files in it. Any record
 * found is listed in a warning, and the number is taken only if the user answers Yes. A wrong or
 * refused entry asks again until the user cancels.
 */
#include "app/CertificateExport.h"

#include "app/RepeatedValues.h"
#include "app/device/CertificateRecords.h"
#include "app/device/OwnerFiles.h"
#include "core/UserDialogs.h"
#include "knx/AddressText.h"

#include <QApplication>
#include <QCursor>
#include <QObject>

#include <cctype>
#include <vector>

namespace talvo {

namespace {

// The text must hold twice as many hex digits as this, so 12.
constexpr std::size_t SerialNumberSize = 6;
const char* const Title = "FDSK certificate";
const char* const Example = "00-FA-01-02-03-04";

// The records of the serial number: the writes of this run that left a module holding it (or
// given it), and the certificate files of it in the log folder that none of them recorded.
std::vector<std::string> recordLines(
    const Bytes& serialNumber, const WrittenModules& writes, const std::string& logFolder)
{
    std::vector<std::string> lines;
    for (const WrittenModules::Entry& entry : writes.repeatedBy({}, {}, serialNumber))
        lines.push_back(writeRecordLine(entry, {}, {}, serialNumber));
    // Without a log folder, only this run's writes are looked at.
    if (logFolder.empty())
        return lines;
    // Files are matched on the serial number's text form, so both sides must come from
    // serialNumberText's format.
    for (const CertificateFile& file : earlierCertificatesIn(logFolder, writes))
        if (file.serialNumber == serialNumberText(serialNumber))
            lines.push_back(certificateFileLine(file));
    return lines;
}

// Whether the certificate may go under the serial number: it has no record, or the user says so.
bool mayGoUnder(QWidget* parent, const Bytes& serialNumber, const UnrecordedFdsk& held, const WrittenModules& writes,
    const std::string& logFolder)
{
    const std::vector<std::string> lines = recordLines(serialNumber, writes, logFolder);
    if (lines.empty())
        return true;
    const std::string serial = serialNumberText(serialNumber);
    std::string text = "Serial number " + serial + ", which you gave for the module at "
        + vormek::knx::formatIndividualAddressPlain(held.individualAddress()) + ", is on record:";
    for (const std::string& line : lines)
        text += "\n" + line;
    text += "\nEither that module is the one written before, whose earlier certificate no longer says what it "
            "holds, or two modules share serial number "
        + serial + "; the program cannot tell which.";
    qcl::MessageBoxRequest question;
    question.parent = parent;
    question.icon = QMessageBox::Warning;
    question.title = QObject::tr(Title);
    question.text = QString::fromStdString(text);
    question.informativeText = QString::fromStdString(
        "Export the certificate of this FDSK under serial number " + serial + " all the same?");
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    // No is the default, so pressing Enter does not put a certificate under a serial number
    // already on record.
    question.defaultButton = QMessageBox::No;
    return qcl::UserDialogs::instance().ask(question) == QMessageBox::Yes;
}

}  // namespace

std::string saveCertificateAs(QWidget* parent, const Certificate& certificate, const std::string& proposedName)
{
    const QString path = qcl::UserDialogs::instance().getSaveFileName(
        parent, QObject::tr("Save As"), QString::fromStdString(proposedName), QObject::tr("svg (*.svg)"));
    if (path.isEmpty())
        return {};
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Restoring in a destructor brings the cursor back also when writeOwnerFile throws.
    struct RestoreCursor
    {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;
    writeOwnerFile(path.toStdString(), certificate.svg);
    return path.toStdString();
}

Bytes parseSerialNumber(const std::string& text)
{
    std::string digits;
    for (const char c : text)
        if (c != ' ' && c != '-' && c != ':')
            digits += c;
    if (digits.size() != 2 * SerialNumberSize)
        return {};
    Bytes serialNumber;
    for (std::size_t at = 0; at < digits.size(); at += 2) {
        // The cast keeps isxdigit's argument within unsigned char, as the function requires; stoi
        // then reads the checked pair in base 16, "FA" giving 250.
        if (!std::isxdigit(static_cast<unsigned char>(digits[at]))
            || !std::isxdigit(static_cast<unsigned char>(digits[at + 1])))
            return {};
        serialNumber.push_back(static_cast<unsigned char>(std::stoi(digits.substr(at, 2), nullptr, 16)));
    }
    return serialNumber;
}

Bytes askModuleSerialNumber(
    QWidget* parent, const UnrecordedFdsk& held, const WrittenModules& writes, const std::string& logFolder)
{
    const QString label = QString::fromStdString("The FDSK " + held.wentInto() + " the module at "
        + vormek::knx::formatIndividualAddressPlain(held.individualAddress())
        + ", which did not give its serial number.\nSerial number of that module, for its certificate (six bytes "
          "in hex, such as "
        + Example + "):");
    QString entered;
    auto& dialogs = qcl::UserDialogs::instance();
    // Repeats until a number is accepted or the dialog is cancelled; a number the user refuses in
    // mayGoUnder asks again.
    while (dialogs.getText(parent, QObject::tr(Title), label, entered)) {
        const Bytes serialNumber = parseSerialNumber(entered.toStdString());
        if (serialNumber.empty())
            dialogs.warning(parent, QObject::tr(Title),
                QObject::tr("\"%1\" is not a serial number: give the six bytes of the module's serial number in hex, "
                            "such as %2.")
                    .arg(entered, Example));
        else if (mayGoUnder(parent, serialNumber, held, writes, logFolder))
            return serialNumber;
    }
    return {};
}

}  // namespace talvo
