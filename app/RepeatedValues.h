// RepeatedValues: the serial number and the FDSK of a write that an earlier write of this run put,
// or may have put, into a module (WrittenModules): the test by which the write takes the module it
// goes to as that module, the user's word for another one (asked through qcl::UserDialogs, once for
// each module), and the texts that tell it. The configuration model makes one for each write; GUI
// thread (the test it hands the write is a plain value, run on the write's thread).
#pragma once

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
    // What a write of these values (empty: not written) repeats of the earlier writes.
    RepeatedValues(const WrittenModules& writtenModules, const Bytes& serialNumber, const Bytes& fdsk);

    // The test of the module the write goes to: the module of the earlier writes, or one the user
    // let them into; none when the write repeats nothing.
    TargetDevice::ModuleCheck check() const;
    // Asks the user whether they go into the module that answers with this serial number (empty:
    // it cannot be read) all the same; on Yes the check takes that module from then on.
    bool confirm(const Bytes& moduleSerialNumber);

    // "The serial number <serial> and the FDSK in the table went into another module.", with "This
    // module holds serial number <serial>." on a line of its own when it could be read.
    std::string text(const Bytes& moduleSerialNumber) const;

private:
    std::string what() const;
    static std::string heldBy(const Bytes& moduleSerialNumber);

    std::vector<WrittenModules::Entry> _repeated;
    Bytes _serialNumber;
    bool _fdsk = false;
    bool _mayHaveBeenWritten = false;
    // Every earlier write is known to have gone into a module that can be told.
    bool _known = true;
    std::vector<Bytes> _confirmed;
};

}  // namespace talvo
