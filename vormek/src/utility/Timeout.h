// Timeout: a millisecond deadline that starts when it is made.
//
// Every request/response exchange of the access layer (the KNX port's confirmation wait, local
// device management, the service port, the KNXnet/IP transport layers) starts one before its
// first receive and loops until isExpired. Expiry is measured on the monotonic clock, so a step of
// the wall clock neither cuts nor stretches a wait; getStart keeps the wall-clock start for logs.
// A Timeout is a plain value used on one thread.
#pragma once

#include <Poco/Clock.h>
#include <Poco/Timestamp.h>

namespace vormek::utility {

class Timeout
{
public:
    // The limit is kept in microseconds as a 32-bit product, so ms must not exceed 4,294,967.
    explicit Timeout(int ms);

    // True once strictly more than the limit has passed (monotonic clock) since construction.
    bool isExpired() const;
    // The same test against a given moment of the system clock.
    bool isExpiredAt(const Poco::Timestamp& now) const;
    // Milliseconds left (monotonic clock), at least 1 so that a receive with it still waits.
    unsigned long remainingMs() const;

    int getMilliseconds() const { return _ms; }
    const Poco::Timestamp& getStart() const { return _start; }

private:
    int _ms;
    Poco::Timestamp _start;
    Poco::Clock _clock;
    Poco::Timestamp::TimeDiff _limit;
};

}  // namespace vormek::utility
