// UnrecordedFdsk: an FDSK that a write put, or may have put, into a module while its certificate
// could not be recorded (no log folder chosen, the module's serial number not known, the folder
// failed). An FDSK cannot be read back from a module, so until its certificate is exported or a
// later write records it, the table holds the only copy of that key: the key's record (FdskRecord)
// holds one of these for each such module and treats them like unsaved work. It knows which key
// went into which module, when, and by which write of the run, and gives the texts that name it:
// the box that asks before it leaves the table, and the write log's lines when the user discards
// it or exports its certificate. The key itself appears in none of them. A plain value, GUI thread.
#pragma once

#include "app/device/Certificate.h"
#include "app/device/ConfigurationItem.h"
#include "app/device/WrittenModules.h"

#include <ctime>
#include <string>
#include <vector>

namespace talvo {

class UnrecordedFdsk
{
public:
    // The FDSK that went (or may have gone) into the module at the address, which holds the serial
    // number (empty: not known), by the write of the run with the id at the time.
    UnrecordedFdsk(const Bytes& fdsk, bool mayHaveBeenWritten, unsigned short individualAddress,
        const Bytes& serialNumber, std::time_t writeTime, WrittenModules::EntryId write);

    const Bytes& fdsk() const { return _fdsk; }
    // Empty when the module did not tell it.
    const Bytes& serialNumber() const { return _serialNumber; }
    unsigned short individualAddress() const { return _individualAddress; }
    std::time_t writeTime() const { return _writeTime; }
    WrittenModules::EntryId write() const { return _write; }

    // Whether the certificate of this serial number and FDSK records it: the same key under the
    // serial number of its module, where that is known.
    bool isRecordedBy(const Bytes& serialNumber, const Bytes& fdsk) const;
    // Its certificate under the serial number (its module's own, or the one the user gave for it),
    // and the name of that certificate's file.
    Certificate certificate(const Bytes& serialNumber) const;
    std::string fileName(const Bytes& serialNumber) const;

    // "the module at <address> (serial number <serial>)", or "(serial number not known)".
    std::string moduleText() const;
    // "went into" or "may have gone into".
    std::string wentInto() const;
    // The write log's line when the user drops it from the table.
    std::string discardedText(std::time_t time) const;
    // The write log's line when its certificate was exported into the file, under the serial
    // number the user gave (empty: its module's own); a later write reads it back (CertificateRecords).
    std::string exportedText(std::time_t time, const std::string& path, const Bytes& givenSerialNumber) const;
    // The write log's line when its certificate under the serial number could not be exported.
    std::string notExportedText(std::time_t time, const Bytes& serialNumber, const std::string& reason) const;

private:
    CertificateOutcome outcome() const;

    Bytes _fdsk;
    bool _mayHaveBeenWritten = false;
    unsigned short _individualAddress = 0;
    Bytes _serialNumber;
    std::time_t _writeTime = 0;
    WrittenModules::EntryId _write = 0;
};

// The box's text for the FDSKs held: for one, "The FDSK in the table went into the module at
// <address> (serial number <serial>), and its certificate was not recorded: no certificate of serial
// number <serial> with this key is on record."; for several, a line for each module with the time
// of its write.
std::string unrecordedFdskText(const std::vector<UnrecordedFdsk>& held);

}  // namespace talvo
