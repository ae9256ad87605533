/*
 * Implements Timeout's deadline tests, comparing elapsed microseconds with the stored limit on
 * either the monotonic clock or a given wall-clock moment.
 */
#include "utility/Timeout.h"

namespace vormek::utility {

Timeout::Timeout(int ms)
    : _ms(ms)
    , _limit(static_cast<Poco::Timestamp::TimeDiff>(static_cast<unsigned int>(ms) * 1000u))
{
}

bool Timeout::isExpired() const
{
    return _clock.elapsed() > _limit;
}

bool Timeout::isExpiredAt(const Poco::Timestamp& now) const
{
    return now - _start > _limit;
}

unsigned long Timeout::remainingMs() const
{
    const Poco::Clock::ClockDiff left = (_limit - _clock.elapsed()) / 1000;
    // Leftover under a millisecond, or a negative value once expired, yields 1; e.g. 400 µs left
    // divides to 0, so 1 is returned.
    return left > 1 ? static_cast<unsigned long>(left) : 1UL;
}

}  // namespace vormek::utility
