/*
 * Keeps the run's list of writes that put a serial number or FDSK into a module; an EntryId is the
 * entry's position, handed out as it is appended. Lookups compare the written values or the held
 * serial number to find repeats, match a certificate by its exported or original file name, and
 * tell whether the latest write of an FDSK may have reached the module.
 */
#include "app/device/WrittenModules.h"

#include <algorithm>

namespace talvo {

std::optional<WrittenModules::EntryId> WrittenModules::add(Entry entry)
{
    // A write that put in neither value is not recorded and gets no id.
    if (!entry.write.serialNumber.any() && !entry.write.fdsk.any())
        return std::nullopt;
    _entries.push_back(std::move(entry));
    return _entries.size() - 1;
}

void WrittenModules::giveSerialNumber(EntryId id, const Bytes& serialNumber)
{
    _entries.at(id).givenSerialNumber = serialNumber;
}

std::vector<WrittenModules::Entry> WrittenModules::repeatedBy(
    const Bytes& serialNumber, const Bytes& fdsk, const Bytes& held) const
{
    std::vector<Entry> repeated;
    for (const Entry& entry : _entries) {
        const TargetDevice::WriteOutcome& write = entry.write;
        if ((!serialNumber.empty() && write.serialNumber.value == serialNumber)
            || (!fdsk.empty() && write.fdsk.value == fdsk) || (!held.empty() && entry.heldSerialNumber() == held))
            repeated.push_back(entry);
    }
    return repeated;
}

void WrittenModules::noteExport(EntryId id, const std::string& loggedPath)
{
    _entries.at(id).exports.push_back(loggedPath);
}

bool WrittenModules::recorded(const CertificateFile& certificate) const
{
    return std::any_of(_entries.begin(), _entries.end(), [&certificate](const Entry& entry) {
        return certificate.exported
            ? std::find(entry.exports.begin(), entry.exports.end(), certificate.name) != entry.exports.end()
            : entry.certificateFile == certificate.name;
    });
}

bool WrittenModules::mayHaveBeenWritten(const Bytes& serialNumber, const Bytes& fdsk) const
{
    // A module whose serial number is not known holds the FDSK under the one the user enters.
    const auto last = std::find_if(_entries.rbegin(), _entries.rend(), [&](const Entry& entry) {
        const Bytes& held = entry.heldSerialNumber();
        // Searching from the end takes the latest write of this FDSK; an unknown held serial
        // number matches any serial number entered.
        return entry.write.fdsk.any() && entry.write.fdsk.value == fdsk && (held.empty() || held == serialNumber);
    });
    return last != _entries.rend() && last->write.mayHaveBeenWritten();
}

}  // namespace talvo
