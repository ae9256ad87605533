// ProbePatience: the bound of every wait of a test for another thread (a log line, an event, a
// packet). It is reached only when something is broken, so a fault shows as a failed expectation,
// not as a hung test.
#pragma once

#include <chrono>

namespace talvo::test {

inline constexpr std::chrono::seconds ProbePatience{20};

}  // namespace talvo::test
