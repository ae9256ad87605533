// Xvfb: an X server of the test's own (Xvfb on a display it picks itself through -displayfd, one
// screen of 1920x1080x24 unless other screens are asked for, no TCP), stopped by its pid when the
// object goes, and with the test process at the latest. For programs that show windows on the xcb platform: the screenshots (which add a
// 1280x800 screen), the main window's peer test and the start-up benchmark.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace talvo::test {

class Xvfb
{
public:
    // One X screen per entry, "<width>x<height>x<depth>", the first the default one.
    explicit Xvfb(const std::vector<std::string>& screens = {"1920x1080x24"});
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
