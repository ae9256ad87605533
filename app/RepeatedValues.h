// RepeatedValues: what of the serial number and the FDSK of a write went, or may have gone, into a
// module before: in a write of this run (WrittenModules), or, for the serial number, in a write
// whose certificate file is in the log folder (one of an earlier run; the file names carry the
// serial number). It gives the test by which the write takes the module it goes to, asks the
// user's word for it (through qcl::UserDialogs, No the default; Escape and a close of the box count
// as No), and the texts that tell the earlier writes (time, module, outcome) and what the module
// holds. The configuration model makes one for each write; GUI thread (the test it hands the write
// is a plain value, run on the write's thread).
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

class RepeatedValues
{
public:
    // What a write of these values (empty: not written) into the module at the address repeats:
    // the writes of this run, and the certificate files of the serial number in the log folder
    // (empty: none) that no write of this run recorded.
    RepeatedValues(const WrittenModules& writtenModules, const Bytes& serialNumber, const Bytes& fdsk,
        const std::string& logFolder, unsigned short individualAddress);

    // The test of the module the write goes to, by the serial number it holds (empty: it cannot be
    // read). When a write of this run put either value into a module, no module passes, that one
    // included; when only a certificate file tells of the serial number, a module that holds
    // another one (or cannot tell) does not pass. A module the user let them into passes. None when
    // the write repeats nothing.
    TargetDevice::ModuleCheck check() const;
    // Asks the user whether they go into the module that holds this serial number all the same; on
    // Yes the check lets that module pass.
    bool confirm(const Bytes& moduleSerialNumber);

    // The question as the write log keeps it: what went into a module before, each earlier write on
    // a line of its own, and what this module holds.
    std::string text(const Bytes& moduleSerialNumber) const;
    // For the box after No: that nothing was written, and why.
    std::string notConfirmed(const Bytes& moduleSerialNumber) const;

private:
    // Which of the table's values went into a module before, and whether any of the earlier writes
    // is known to have put them there.
    struct Repeated
    {
        bool serialNumber = false;
        bool fdsk = false;
        bool went = false;
    };
    Repeated repeated(const Bytes& moduleSerialNumber) const;
    // Whether the certificate files count for a module that holds this serial number.
    bool filesCount(const Bytes& moduleSerialNumber) const;
    // "The serial number <serial> and the FDSK in the table went into a module before".
    std::string what(const Bytes& moduleSerialNumber) const;
    // what, then each earlier write on a line of its own: "<time>, <module or file>: <what> <outcome>.".
    std::string earlier(const Bytes& moduleSerialNumber) const;
    std::vector<std::string> earlierWrites(const Bytes& moduleSerialNumber) const;
    std::string heldBy(const Bytes& moduleSerialNumber) const;
    std::string them(const Bytes& moduleSerialNumber) const;

    std::vector<WrittenModules::Entry> _repeated;
    std::vector<CertificateFile> _files;
    Bytes _serialNumber;
    Bytes _fdsk;
    unsigned short _individualAddress = 0;
    std::vector<Bytes> _confirmed;
};

}  // namespace talvo
