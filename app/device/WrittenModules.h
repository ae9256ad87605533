// WrittenModules: the writes of this run that put, or may have put, a serial number or an FDSK into
// a module: the write's record (TargetDevice::WriteOutcome), its time, the module's address and the
// name of the certificate file it left in the log folder. A later write of either value goes into
// no module, the one that holds it included, unless the user says so; nor does an FDSK go unasked
// into a module whose serial number after the write is one that a write of this run left in a
// module (RepeatedValues asks, naming these writes): two devices that share a serial number or an
// FDSK share one certificate or one secret key, and no answer of a module tells it apart from
// another (modules may share a serial number, and an FDSK cannot be read back). It also tells
// whether a certificate is that of a write whose outcome is not known. Where a module did not tell
// its serial number, the one the user gave for its certificate stands in for it.
//
// Kept by the configuration model for the run, on the GUI thread, and copied into the check that
// a write runs on its own thread; what it hands out are plain values.
#pragma once

#include "app/device/Certificate.h"
#include "app/device/TargetDevice.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace talvo {

class WrittenModules
{
public:
    struct Entry
    {
        TargetDevice::WriteOutcome write;
        std::time_t time = 0;
        unsigned short individualAddress = 0;
        // The name of the certificate file the write recorded in the log folder; empty for none.
        std::string certificateFile;
        // The serial number the user gave for a module that did not tell its own; empty for none.
        Bytes givenSerialNumber;
        // Where the user exported the certificate of the write's FDSK, as the write log gives the paths.
        std::vector<std::string> exports;

        // The serial number the module holds, or may hold, after the write: as the write knows it,
        // else as the user gave it; empty when neither is known.
        const Bytes& heldSerialNumber() const
        {
            return write.heldSerialNumber().empty() ? givenSerialNumber : write.heldSerialNumber();
        }
    };
    // Which write: handed out by add, valid for the run.
    using EntryId = std::size_t;

    // Notes a write; one that put neither a serial number nor an FDSK into its module is left out
    // (and has no id).
    std::optional<EntryId> add(Entry entry);
    // Notes the serial number the user gave for the module of a write that did not learn it.
    void giveSerialNumber(EntryId id, const Bytes& serialNumber);
    // Notes that the certificate of the write's FDSK was exported to the path (as the log gives it).
    void noteExport(EntryId id, const std::string& loggedPath);

    // The earlier writes whose serial number or FDSK a write of these values (empty: not written)
    // would put into a module once more, or that left a module holding (or maybe holding) the
    // serial number held (empty: none), in the order of the writes.
    std::vector<Entry> repeatedBy(const Bytes& serialNumber, const Bytes& fdsk, const Bytes& held) const;
    // Whether a write of this run recorded the certificate: its file in the log folder, or the
    // export of it that the write log notes.
    bool recorded(const CertificateFile& certificate) const;

    // Whether the certificate of this serial number and FDSK is that of a write whose outcome is
    // not known: the last write that left this FDSK in a module under this serial number (or in a
    // module whose serial number is not known) did not learn whether the module took it (or the
    // serial number). False when no write left them.
    bool mayHaveBeenWritten(const Bytes& serialNumber, const Bytes& fdsk) const;

private:
    std::vector<Entry> _entries;
};

}  // namespace talvo
