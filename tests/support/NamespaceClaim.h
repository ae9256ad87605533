// NamespaceClaim: a name that one holder in the test's network namespace has at a time, for what
// tests running side by side there (CTest runs programs in parallel in one namespace) must not
// share: a peer namespace's link and subnet, a knxd's UDP port. The claim is a unix socket bound to
// the abstract name: abstract names belong to the network namespace, and the kernel frees one with
// its socket, at the holder's process end at the latest, so no claim outlives its process. Children
// do not inherit it. One thread uses a claim at a time.
#pragma once

#include <chrono>
#include <string>

namespace talvo::test {

class NamespaceClaim
{
public:
    NamespaceClaim() = default;
    ~NamespaceClaim();
    NamespaceClaim(const NamespaceClaim&) = delete;
    NamespaceClaim& operator=(const NamespaceClaim&) = delete;

    // Takes the name when nobody holds it: true; false at once otherwise. Frees a name held before.
    bool tryTake(const std::string& name);
    // Takes the name, waiting while another holder has it; std::runtime_error when it is still held
    // after `patience`. Frees a name held before.
    void take(const std::string& name, std::chrono::milliseconds patience);
    // Frees the name (nothing when none is held).
    void release();

private:
    int _socket = -1;
};

}  // namespace talvo::test
