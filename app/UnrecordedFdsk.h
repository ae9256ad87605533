// UnrecordedFdsk: the FDSK that a write put, or may have put, into a module while its certificate
// could not be recorded (no log folder chosen, the module's serial number not known, the folder
// failed). An FDSK cannot be read back from a module, so until its certificate is exported or a
// later write records it, the table holds the only copy of that key: the configuration model keeps
// it here and treats it like unsaved work (whatever would drop or replace it in the table asks
// first, ConfigurationModel::askToDropUnrecordedFdsk). It knows which key went into which module
// and gives the texts of that box and of the write log's line when the user discards it; the key
// itself appears in neither. A plain value of the model, GUI thread.
#pragma once

#include "app/device/Certificate.h"
#include "app/device/ConfigurationItem.h"

#include <ctime>
#include <string>

namespace talvo {

class UnrecordedFdsk
{
public:
    // Holds the FDSK that went (or may have gone) into the module at the address, which holds the
    // serial number (empty: not known); in place of one held before.
    void hold(const Bytes& fdsk, bool mayHaveBeenWritten, unsigned short individualAddress, const Bytes& serialNumber);
    void clear() { *this = UnrecordedFdsk(); }
    bool isHeld() const { return !_fdsk.empty(); }

    // Whether the certificate of this serial number and FDSK records the held FDSK: the same key,
    // under the serial number of its module where that is known.
    bool isRecordedBy(const Bytes& serialNumber, const Bytes& fdsk) const;
    // Its certificate under its module's serial number; empty when that is not known.
    Certificate certificate() const;

    // "The FDSK in the table went into the module at <address> (serial number <serial>), and its
    // certificate was not recorded: the key is on record nowhere else."
    std::string text() const;
    // The write log's line when the user drops it from the table.
    std::string discardedText(std::time_t time) const;

private:
    // "the module at <address> (serial number <serial>)", or "(serial number not known)".
    std::string moduleText() const;

    Bytes _fdsk;
    bool _mayHaveBeenWritten = false;
    unsigned short _individualAddress = 0;
    Bytes _serialNumber;
};

}  // namespace talvo
