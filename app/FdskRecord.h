// FdskRecord: the record of the FDSKs that went into modules. An FDSK cannot be read back from a
// module, so its certificate is its only record: the write's certificate file in the log folder,
// or a certificate the user exports. It keeps the writes of this run (WrittenModules), records
// each write's certificate in the log folder under the serial number the module holds, and holds
// every FDSK whose certificate could not be recorded (UnrecordedFdsk, one for each module) like
// unsaved work until its certificate is exported or a later write records it: whatever would drop
// it from the table asks first (Export, Discard, Cancel). An export, one that failed, or a discard
// is noted in the write log of the log folder the user chose, never with the key, and the line is
// on the disk before the key is let go: a later write, after a restart too, reads the exports back
// as records of their serial numbers (CertificateRecords). A certificate for a module that did not
// tell its serial number goes only under one the user gives (CertificateExport).
//
// The configuration model keeps one for the run and calls it on the GUI thread; boxes and dialogs
// go through qcl::UserDialogs.
#pragma once

#include "app/UnrecordedFdsk.h"
#include "app/device/Certificate.h"
#include "app/device/TargetDevice.h"
#include "app/device/WrittenModules.h"

#include <QString>

#include <ctime>
#include <string>
#include <vector>

class QWidget;

namespace talvo {

class WriteLog;

class FdskRecord
{
public:
    // What a write log and a write's box say when no FDSK went into the module.
    static const char* const NoFdskWentIn;

    const WrittenModules& writes() const { return _writes; }
    // The log folder the user chose, where discards and exports are noted; empty for none.
    void setLogFolder(const std::string& folder) { _logFolder = folder; }

    // What became of the certificate of a write's FDSK.
    struct Recorded
    {
        // Why the certificate of the FDSK that went in is not in the log folder; empty when it is
        // there or when no FDSK went in.
        std::string certificateFailure;
        // When an FDSK went in and something of its record is missing (the certificate, a line of
        // the log): that it stays in the table and how its certificate can still be had; empty
        // otherwise.
        std::string keptFdskNote;
    };
    // Records a write into the module at the address: logs the certificate of the FDSK that went
    // (or may have gone) in and stores its file in the log folder (log and folder empty: none
    // chosen), under the serial number the module holds after the write; the log says so when no
    // FDSK went in. Notes the write, holds its FDSK when nothing records it, and lets go of the
    // held ones its certificate file records. optionsDue names the automatic options the write
    // would run after it ("Increment", "Generate", both, or empty), which do not run for a held FDSK.
    Recorded record(WriteLog* log, const TargetDevice& device, const TargetDevice::WriteOutcome& outcome,
        const std::string& logFolder, std::time_t writeTime, const std::string& optionsDue);

    // The certificate of the serial number and FDSK; its picture says that it may have been written
    // when the last write that left them in a module did not learn whether it took them.
    Certificate certificateOf(const Bytes& serialNumber, const Bytes& fdsk) const;

    bool isHeld() const { return !_held.empty(); }
    // Whether an FDSK held is this one.
    bool holds(const Bytes& fdsk) const;
    // While an FDSK is held: asks the user, before the action (told in the box, as "Reading the
    // module replaces it in the table.") drops it, to export its certificates, discard it or cancel;
    // Escape and a close of the box cancel. True when the action may go ahead: nothing is held, or
    // every certificate was saved, or the user discarded them.
    bool askToDrop(QWidget* parent, const QString& action);
    // Exports the certificate of each FDSK held, in turn, under its module's serial number (one the
    // user gives where that is not known); each exported is let go. False when the user cancelled
    // one (those before it stay exported). Poco exceptions when a file cannot be written (the log
    // notes that) or the log folder's records cannot be read.
    bool exportHeld(QWidget* parent);
    // Exports the certificate of the serial number and FDSK (as certificateOf gives it); false when
    // there is none or the user cancelled; Poco::CreateFileException when the file cannot be
    // written.
    bool exportCertificate(QWidget* parent, const Bytes& serialNumber, const Bytes& fdsk) const;

private:
    CertificateOutcome outcomeOf(const Bytes& serialNumber, const Bytes& fdsk) const;
    void hold(UnrecordedFdsk fdsk);
    bool exportOne(QWidget* parent, const UnrecordedFdsk& held);
    // Notes the discard of each one held in the write log, and lets them go.
    void discard(QWidget* parent);
    // Appends the lines to the write log of the chosen folder and puts them on the disk; a box says
    // when they did not all get there, and what that leaves missing (when given).
    void note(QWidget* parent, const std::vector<std::string>& lines, const QString& missing = {}) const;

    WrittenModules _writes;
    std::vector<UnrecordedFdsk> _held;
    std::string _logFolder;
};

}  // namespace talvo
