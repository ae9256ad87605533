/*
 * Gives the reason a byte entry is no FDSK: the size is checked first, then whether every byte is
 * zero; an empty string means the entry is a key.
 */
#include "core/FdskEntry.h"

#include "knxqr/FdskCode.h"

#include <QCoreApplication>

#include <algorithm>

namespace qcl {

QString fdskEntryRefusal(const std::vector<unsigned char>& bytes)
{
    constexpr std::size_t size = vormek::knxqr::kFdskSize;
    // Size comes first, so a short entry that is also all zero reports only its missing digits.
    if (bytes.size() != size)
        return QCoreApplication::translate("FdskEntry", "An FDSK of %1 bytes needs all its %2 hex digits")
            .arg(size)
            .arg(2 * size);
    if (std::all_of(bytes.begin(), bytes.end(), [](unsigned char byte) { return byte == 0x00; }))
        return QCoreApplication::translate("FdskEntry", "An FDSK of %1 zero bytes is no key").arg(size);
    return {};
}

}  // namespace qcl
