#include "utility/Timeout.h"

namespace vormek::utility {

Timeout::Timeout(int ms)
    : _ms(ms)
    , _limit(static_cast<Poco::Timestamp::TimeDiff>(static_cast<unsigned int>(ms) * 1000u))
{
}

bool Timeout::isExpired() const
{
    return isExpiredAt(Poco::Timestamp());
}

bool Timeout::isExpiredAt(const Poco::Timestamp& now) const
{
    return now - _start > _limit;
}

}  // namespace vormek::utility
