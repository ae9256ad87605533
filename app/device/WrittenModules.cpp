#include "app/device/WrittenModules.h"

#include <algorithm>

namespace talvo {

void WrittenModules::add(
    const Bytes& serialNumber, const Bytes& fdsk, bool mayHaveBeenWritten, const Bytes& serialNumberBefore)
{
    if (serialNumber.empty() && fdsk.empty())
        return;
    if (!serialNumber.empty() && !serialNumberBefore.empty() && serialNumber != serialNumberBefore)
        _given.insert(serialNumber);
    // The module answers with the serial number written (or that may have been written) or the one
    // before; either tells it when this run gave it that one.
    Entry entry{serialNumber, fdsk, mayHaveBeenWritten, {}};
    for (const Bytes& held : {serialNumber, serialNumberBefore})
        if (_given.count(held) > 0)
            entry.module.push_back(held);
    _entries.push_back(std::move(entry));
}

std::vector<WrittenModules::Entry> WrittenModules::repeatedBy(const Bytes& serialNumber, const Bytes& fdsk) const
{
    std::vector<Entry> repeated;
    for (const Entry& entry : _entries) {
        if ((!serialNumber.empty() && entry.serialNumber == serialNumber) || (!fdsk.empty() && entry.fdsk == fdsk))
            repeated.push_back(entry);
    }
    return repeated;
}

bool WrittenModules::isModuleOf(const std::vector<Entry>& writes, const Bytes& moduleSerialNumber)
{
    return !moduleSerialNumber.empty() && std::all_of(writes.begin(), writes.end(), [&](const Entry& entry) {
        return std::find(entry.module.begin(), entry.module.end(), moduleSerialNumber) != entry.module.end();
    });
}

}  // namespace talvo
