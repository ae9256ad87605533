/*
 * Holds a name as the abstract address of a unix datagram socket: keeping the bound socket open is
 * the claim, and closing it gives the name up. tryTake first drops any name held before, take
 * retries tryTake every 20 ms until its deadline, and release is shared by the destructor.
 */
#include "support/NamespaceClaim.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace talvo::test {

NamespaceClaim::~NamespaceClaim()
{
    release();
}

bool NamespaceClaim::tryTake(const std::string& name)
{
    release();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path starts with a zero byte: an abstract name, no file.
    if (name.empty() || name.size() > sizeof address.sun_path - 1)
        throw std::invalid_argument("no name for a claim: \"" + name + "\"");
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // The length covers exactly the zero byte and the name, with no terminator: abstract names are
    // compared at this length, so padding would make a different name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int claim = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (claim < 0)
        throw std::runtime_error("cannot make a socket to claim " + name + ": " + std::strerror(errno));
    if (::bind(claim, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        _socket = claim;
        return true;
    }
    const int error = errno;
    ::close(claim);
    // Only EADDRINUSE means another holder; any other bind error throws.
    if (error != EADDRINUSE)
        throw std::runtime_error("cannot claim " + name + ": " + std::strerror(error));
    return false;
}

void NamespaceClaim::take(const std::string& name, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!tryTake(name)) {
        // Checked after a failed attempt, so even zero patience makes one attempt.
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(name + " stays claimed by another holder in this network namespace");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void NamespaceClaim::release()
{
    if (_socket >= 0)
        ::close(_socket);
    _socket = -1;
}

}  // namespace talvo::test
