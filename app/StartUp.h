// Start-up of the Talvo program: resources, high-DPI behaviour, the application's identity, the
// command line with its three switches, the SDK's console logging at the error level, then the
// main window and the event loop. The program's main and the benchmark's twin of it share this
// code.
//
// Without a display (no DISPLAY or WAYLAND_DISPLAY for a windowing platform) it prints one line and
// returns 1 instead of letting Qt abort; --help and --version still work. A display that is set
// but cannot be used (no server there, access refused) ends the same way: one line that names it,
// exit code 1. A failure while the window is built is printed to stderr and gives exit code 1.
// Main thread.
#pragma once

#include <functional>

namespace talvo {

class MainWindow;

// The SDK's console logging with the console channel's default line pattern, and the root logger
// at the error level: only fatal, critical and error messages pass until the user chooses another
// level in the logger page. Every SDK logger made afterwards starts at that level.
void startConsoleLogging();

// Runs the program and returns its exit code. shown, when given, runs after the window is shown
// and before the event loop starts.
int runTalvo(int& argc, char** argv, const std::function<void(MainWindow&)>& shown = {});

}  // namespace talvo
