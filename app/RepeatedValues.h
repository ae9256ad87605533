// RepeatedValues: what of a write is on record already: the serial number and the FDSK it writes
// that went, or may have gone, into a module before, and the serial number the module holds after
// it (the one written, else the one read from the module) when that one has a record. The records
// are the writes of this run (WrittenModules) and the certificates the log folder keeps on record
// (CertificateRecords: its certificate files and the exports its write log notes, those of an
// earlier run too; they tell the serial number, nothing else of them is known). It gives
// the test by which the write takes the module it goes to, asks the user's word for it (through
// qcl::UserDialogs, No the default; Escape and a close of the box count as No), and the texts that
// name the records (time, module or file, what each shows) and what the module holds. An FDSK
// going in under a serial number on record means either that this is the module written before,
// whose earlier certificate no longer says what it holds, or that two modules share that serial
// number; no answer of a module tells which, and the question says both. An FDSK going in alone
// into a module that does not tell its serial number is asked for too: whether that module was
// written before cannot be checked, and its certificate cannot be recorded until the user gives
// the number.
//
// The configuration model makes one for each write, on the GUI thread; a log folder whose certificate
// files cannot be listed, or whose write log cannot be read, stops it there, before anything is
// sent. The test it hands the write is a plain value, run on the write's thread.
#pragma once

#include "app/device/Certificate.h"
#include "app/device/TargetDevice.h"
#include "app/device/WrittenModules.h"

#include <string>
#include <vector>

namespace talvo {

// "the serial number <serial> and the FDSK", "the serial number <serial>" or "the FDSK"; empty for
// neither.
std::string serialNumberAndFdskText(const Bytes& serialNumber, bool fdsk);
// A write of this run as a question names it: "<time>, <module>: <what went in> <outcome>.", where
// what went in is named against what a write puts in now (the serial number, the FDSK; empty for
// none) and the serial number held after it (empty for none).
std::string writeRecordLine(
    const WrittenModules::Entry& entry, const Bytes& serialNumberWritten, const Bytes& fdskWritten, const Bytes& held);
// "<time>, certificate file <name> in the log folder: a certificate of serial number <serial>.", or
// for an export "<time>, certificate exported to <path> (noted in the write log): ...".
std::string certificateFileLine(const CertificateFile& file);

class RepeatedValues
{
public:
    // What a write of these values (empty: not written) into the module at the address repeats:
    // the writes of this run, and the certificates the log folder (empty: none) keeps on record
    // that no write of this run recorded. They are read only for a write of either value;
    // Poco::ReadFileException when they cannot be.
    RepeatedValues(const WrittenModules& writtenModules, const Bytes& serialNumber, const Bytes& fdsk,
        const std::string& logFolder, unsigned short individualAddress);

    // The test of the module the write goes to, by the serial number it holds (empty: it cannot be
    // read). When a write of this run put either value into a module, no module passes, that one
    // included; when the FDSK goes in, no module passes whose serial number after the write has a
    // record or is not known; when the serial number alone goes in and has a record, a module that
    // holds another one (or cannot tell) does not pass. A module the user let them into passes.
    TargetDevice::ModuleCheck check() const;
    // Asks the user whether they go into the module the write met (its serial number as the write
    // read it, or why that read failed) all the same; on Yes the check lets that module pass.
    bool confirm(const TargetDevice::WriteOutcome& module);

    // The question as the write log keeps it: what is on record, each record on a line of its own,
    // what an FDSK going in under a serial number on record may mean, and what this module holds
    // (or what the read of its serial number met).
    std::string text(const TargetDevice::WriteOutcome& module) const;
    // For the box after No: that nothing was written, and why.
    std::string notConfirmed(const TargetDevice::WriteOutcome& module) const;

private:
    // The records a write into the module that holds this serial number repeats, and what the
    // question says of them.
    struct Records
    {
        std::vector<WrittenModules::Entry> writes;
        std::vector<CertificateFile> files;
        // The serial number the module holds after the write, when it counts (it goes in, or the FDSK
        // does); empty otherwise.
        Bytes held;
        // Whether the table's serial number, the table's FDSK and the held serial number are on
        // record, and whether a record is known to have put the table's values into a module.
        bool serialNumber = false;
        bool fdsk = false;
        bool heldOnRecord = false;
        bool went = false;
        // Whether the FDSK goes in alone and the module does not tell its serial number.
        bool heldUnknown = false;

        bool any() const { return !writes.empty() || !files.empty() || heldUnknown; }
    };
    Records records(const Bytes& moduleSerialNumber) const;
    bool asks(const Bytes& moduleSerialNumber) const;
    // "The serial number <serial> and the FDSK in the table went into a module before", and/or
    // "serial number <serial>, which this module holds, is on record" or "this module did not give
    // its serial number".
    std::string headline(const Records& records) const;
    // The headline, then each record on a line of its own, then what an FDSK going in may mean.
    std::string earlier(const Bytes& moduleSerialNumber) const;
    std::string heldBy(const TargetDevice::WriteOutcome& module) const;
    std::string them(const Records& records) const;

    WrittenModules _writes;
    std::vector<CertificateFile> _files;
    Bytes _serialNumber;
    Bytes _fdsk;
    unsigned short _individualAddress = 0;
    std::vector<Bytes> _confirmed;
};

}  // namespace talvo
