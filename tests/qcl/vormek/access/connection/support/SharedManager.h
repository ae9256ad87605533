// The process-wide port manager as the selections see it: scanning only the test port type, its
// ports removed between tests, shut down once at the end of the program (before the application
// object goes). Its blacklist is never cleared and the tests of a suite share the program, so a
// test that blacklists a port gives it a text no other test scans.
#pragma once

#include "vormek/access/connection/MultiAccessPortManager.h"

#include <string>
#include <vector>

namespace talvo::test {

// The instance, prepared on first use; every port of it removed.
qcl::MultiAccessPortManager& sharedManager();
// Scans the instance for test ports with these descriptions and waits for the scan's end.
void scanSharedManager(const std::vector<std::string>& descriptions);

}  // namespace talvo::test
