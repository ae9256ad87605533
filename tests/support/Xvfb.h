// Xvfb: an X server of the test's own (Xvfb on a display it picks itself through -displayfd,
// 1920x1080x24, no TCP), stopped by its pid when the object goes. For programs that show windows on
// the xcb platform: the screenshots, the main window's peer test and the start-up benchmark.
#pragma once

#include <string>
#include <sys/types.h>

namespace talvo::test {

class Xvfb
{
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":<n>", empty when the server did not start.
    const std::string& display() const { return _display; }
    // Points Qt of this process at the server (DISPLAY, platform xcb), before the application
    // object exists; false, with a line on stderr, when the server did not start.
    bool useForQt() const;

private:
    pid_t _pid = -1;
    std::string _display;
};

}  // namespace talvo::test
