// Test tool: a file system of its own for the calling thread, small enough to fill: a tmpfs mounted
// in a mount namespace that only this thread enters, so nothing else sees it; the thread returns to
// the process's namespace when it goes. Where the process may not mount, it is not usable.
#pragma once

#include <string>

namespace talvo::test {

class SmallDisk
{
public:
    // size as tmpfs reads it ("64k", "1m").
    explicit SmallDisk(const std::string& size = "64k");
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk();

    // Empty when the disk is there.
    const std::string& unusable() const { return _reason; }
    const std::string& path() const { return _path; }

    // Takes all the room that is left, with the file "filler".
    void fill() const;

private:
    std::string _path;
    int _home = -1;
    bool _entered = false;
    bool _mounted = false;
    std::string _reason;
};

}  // namespace talvo::test
