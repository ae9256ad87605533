#include "Xvfb.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace talvo::test {

Xvfb::Xvfb()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    _pid = ::fork();
    if (_pid == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (!number.empty())
        _display = ":" + number;
}

Xvfb::~Xvfb()
{
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        ::waitpid(_pid, nullptr, 0);
    }
}

bool Xvfb::useForQt() const
{
    if (_display.empty()) {
        std::cerr << "Xvfb did not start\n";
        return false;
    }
    ::setenv("DISPLAY", _display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

}  // namespace talvo::test
