/*
 * Counts each dropped frame atomically and logs the reason with the running total at information
 * level on the first drop and on every LogEvery-th one.
 */
#include "access/ip/routing/DroppedFrameCounter.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::access {

DroppedFrameCounter::DroppedFrameCounter(Poco::Logger& logger, std::string reason)
    : _logger(logger)
    , _reason(std::move(reason))
{}

void DroppedFrameCounter::count()
{
    const unsigned long total = ++_total;
    if ((total == 1 || total % LogEvery == 0) && _logger.information())
        _logger.information(fmt::format("{}: {} dropped so far", _reason, total));
}

}  // namespace vormek::access
