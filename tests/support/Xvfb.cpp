/*
 * Starts an Xvfb child whose display number comes back through a pipe. The descriptor number of
 * the pipe's write end is passed as the -displayfd argument, the server writes the number and a
 * newline there, and the parent reads it into ":<n>". The destructor stops the child with SIGTERM
 * and reaps it.
 */
#include "Xvfb.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvo::test {

Xvfb::Xvfb(const std::vector<std::string>& screens)
{
    // The arguments are made before the fork: the child only runs the server.
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", "", "-nolisten", "tcp"};
    for (std::size_t index = 0; index < screens.size(); ++index)
        arguments.insert(arguments.end(), {"-screen", std::to_string(index), screens[index]});
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    arguments[2] = std::to_string(fds[1]);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    _pid = ::fork();
    if (_pid == 0) {
        // The server ends with the test process, even one that crashes or is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect; no signal would then come, so the
        // child gives up.
        if (::getppid() != parent)
            ::_exit(127);
        ::close(fds[0]);
        ::execvp("Xvfb", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    // If exec fails, the child exits with 127; its write end closes with it, the read sees end of
    // file, and the display stays empty.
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
