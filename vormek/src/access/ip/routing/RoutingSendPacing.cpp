/*
 * Spaces routing sends under one mutex. waitForTurn blocks until both the delay since the last
 * sent() and any hold set by hold() have passed. hold grows with repeated busy indications.
 * interrupt makes waiting sends throw until reset.
 */
#include "access/ip/routing/RoutingSendPacing.h"

#include "access/core/Exception.h"

#include <algorithm>

namespace vormek::access {

// Every time starts at construction, so a first send waits the delay counted from then.
RoutingSendPacing::RoutingSendPacing()
    : _lastSend(Clock::now())
    , _heldUntil(_lastSend)
    , _lastBusy(_lastSend)
    , _random(std::random_device{}())
{}

void RoutingSendPacing::waitForTurn(std::chrono::milliseconds delay)
{
    std::unique_lock<std::mutex> lock(_lock);
    for (;;) {
        if (_interrupted)
            throw PortOpenException("closed while a send waited for its turn");
        // A busy indication may extend the hold meanwhile: the turn is looked at again after each wake.
        const Clock::time_point turn = std::max(_lastSend + delay, _heldUntil);
        if (Clock::now() >= turn)
            return;
        // hold does not notify, so a lengthened hold is found when the wait for the old turn ends;
        // interrupt does notify.
        _changed.wait_until(lock, turn);
    }
}

void RoutingSendPacing::sent()
{
    std::lock_guard<std::mutex> guard(_lock);
    _lastSend = Clock::now();
}

std::chrono::milliseconds RoutingSendPacing::hold(std::chrono::milliseconds waitTime)
{
    std::lock_guard<std::mutex> guard(_lock);
    const Clock::time_point now = Clock::now();
    // The count drops to zero once the hold ended more than BusyRecovery per counted indication
    // ago.
    if (now > _heldUntil + _busyCount * BusyRecovery)
        _busyCount = 0;
    // Indications closer together than BusyGrouping count once.
    if (_busyCount == 0 || now - _lastBusy >= BusyGrouping) {
        ++_busyCount;
        _lastBusy = now;
    }
    std::uniform_int_distribution<long> backOff(0, static_cast<long>(_busyCount * BackOffStep.count()));
    const auto held = std::min(waitTime + std::chrono::milliseconds(backOff(_random)), MaxHold);
    // The hold only moves later; a shorter wait never shortens it.
    _heldUntil = std::max(_heldUntil, now + held);
    return held;
}

void RoutingSendPacing::interrupt()
{
    {
        std::lock_guard<std::mutex> guard(_lock);
        _interrupted = true;
    }
    _changed.notify_all();
}

void RoutingSendPacing::reset()
{
    std::lock_guard<std::mutex> guard(_lock);
    _interrupted = false;
}

}  // namespace vormek::access
