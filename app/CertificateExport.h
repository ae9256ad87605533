// CertificateExport: saving an FDSK certificate where the user chooses, and the serial number the
// user gives for the certificate of an FDSK whose module did not tell its own. The save dialog
// proposes the certificate's own name (its serial number and the time of its write, as the log
// folder names it), so that one module's certificate does not replace another's, and the file is
// written whole beside its name and renamed into place (writeOwnerFile): a failure leaves a file
// the user chose to replace as it was, and nothing under the name. It is on the disk, its
// folder's entry of it too, before the caller lets go of the key. The serial number is never taken
// from the table: the user enters it, and it is checked against the records as a write's is (the
// writes of this run, the certificates the log folder keeps on record), the user's word asked
// where it has one. Through qcl::UserDialogs, on the GUI thread; the key's record (FdskRecord) and
// the configuration model call it.
#pragma once

#include "app/UnrecordedFdsk.h"
#include "app/device/Certificate.h"
#include "app/device/WrittenModules.h"

#include <string>

class QWidget;

namespace talvo {

// Saves the certificate picture where the user chooses, proposing the name; the path, or empty
// when the user cancelled. Poco::CreateFileException when the file cannot be written whole.
std::string saveCertificateAs(QWidget* parent, const Certificate& certificate, const std::string& proposedName);

// The six bytes of a serial number as the user may type them ("00-FA-01-02-03-04", "00 FA 01 02 03
// 04", "00fa01020304"); empty when the text is none.
Bytes parseSerialNumber(const std::string& text);

// Asks the user for the serial number of the module that took the held FDSK and did not tell its
// own, until it is one that has no record or one the user lets the certificate go under; empty
// when the user cancels. Poco::ReadFileException when the log folder's records cannot be read.
Bytes askModuleSerialNumber(
    QWidget* parent, const UnrecordedFdsk& held, const WrittenModules& writes, const std::string& logFolder);

}  // namespace talvo
