// DroppedFrameCounter: counts the received frames that a routing port drops for one reason (secure
// frames it cannot read, datagrams too short for a KNXnet/IP header, cut-short cEMI) and logs the
// first of them and then every 1000th at information level, with the count so far. A secure
// installation sharing the group thus shows up in the log once instead of flooding it.
//
// Threads: count() may run on several receive threads at once (one per routing channel).
#pragma once

#include <atomic>
#include <string>

namespace Poco {
class Logger;
}

namespace vormek::access {

class DroppedFrameCounter
{
public:
    static constexpr unsigned long LogEvery = 1000;

    DroppedFrameCounter(Poco::Logger& logger, std::string reason);

    // One more frame dropped.
    void count();

private:
    Poco::Logger& _logger;
    const std::string _reason;
    std::atomic<unsigned long> _total{0};
};

}  // namespace vormek::access
