/*
 * Computes the next serial number by a byte-wise carry, and fills fresh key bytes from getrandom,
 * retrying after signal interruptions and partial reads.
 */
#include "app/device/ValueGenerators.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace talvo {

std::vector<unsigned char> incrementValue(std::vector<unsigned char> bytes)
{
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
        // Adds one starting at the last byte; a byte that wraps to 0x00 carries into the byte
        // before it, so 00 FF becomes 01 00.
        if (++*byte != 0x00)
            break;
    }
    return bytes;
}

std::vector<unsigned char> generateRandom(unsigned int count)
{
    std::vector<unsigned char> bytes(count);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Poco::SystemException("No random bytes from the operating system", std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace talvo
