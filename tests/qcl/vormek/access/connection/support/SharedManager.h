// The process-wide port manager as the selections see it: scanning only the test port type and
// shut down once at the end of the program (before the application object goes). The tests of a
// program share it (run whole, or a suite per process under CTest), so each test leaves it as it
// found it: after every test since its first use, the manager waits for a background open, closes
// every port, drops the user ports and the last scan's ports, and gets back its type table and
// search port of the first use. Two changes have no way back: an excluded port type (only types
// the tests never scan are excluded) and the blacklist, which lasts as long as the manager; a port
// a test blacklists is named by blacklistableText, so that no later test, nor a repeat of the same
// one, scans its text.
#pragma once

#include "vormek/access/connection/MultiAccessPortManager.h"

#include <string>
#include <vector>

namespace talvo::test {

// The instance, prepared on first use, as every test finds it: no ports.
qcl::MultiAccessPortManager& sharedManager();
// Scans the instance for test ports with these descriptions and waits for the scan's end.
void scanSharedManager(const std::vector<std::string>& descriptions);
// "<stem> <n>", a text this process has not made before.
std::string blacklistableText(const std::string& stem);

}  // namespace talvo::test
