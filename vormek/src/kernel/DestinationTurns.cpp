/*
 * Keeps, per address, the holding thread and its depth in a map under one mutex. take waits on a
 * condition variable until the address is free or already its own. The Turn it returns ends one
 * level of the hold when destroyed or reassigned.
 */
#include "kernel/DestinationTurns.h"

namespace vormek::kernel {

DestinationTurns::Turn::Turn(DestinationTurns& owner, unsigned short address)
    : _owner(&owner)
    , _address(address)
{
}

DestinationTurns::Turn::Turn(Turn&& other) noexcept
    : _owner(other._owner)
    , _address(other._address)
{
    // The moved-from Turn no longer ends anything, so each take is ended once.
    other._owner = nullptr;
}

DestinationTurns::Turn& DestinationTurns::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        release();
        _owner = other._owner;
        _address = other._address;
        other._owner = nullptr;
    }
    return *this;
}

DestinationTurns::Turn::~Turn()
{
    release();
}

void DestinationTurns::Turn::release()
{
    if (_owner)
        _owner->end(_address);
    _owner = nullptr;
}

DestinationTurns::Turn DestinationTurns::take(unsigned short address, const std::function<void()>& check)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(_lock);
    for (;;) {
        auto found = _holders.find(address);
        if (found == _holders.end()) {
            _holders.emplace(address, Holder{self, 1});
            break;
        }
        // The same thread again: depth 1 becomes 2, and the hold ends only when both turns have
        // gone.
        if (found->second.thread == self) {
            ++found->second.depth;
            break;
        }
        // The wake count is read before the check runs unlocked, so a wakeAll during the check
        // ends the coming wait at once.
        const unsigned long seen = _wakeups;
        if (check) {
            guard.unlock();
            check();
            guard.lock();
        }
        _changed.wait(guard, [&] { return _wakeups != seen || _holders.count(address) == 0; });
    }
    return Turn(*this, address);
}

void DestinationTurns::wakeAll()
{
    {
        std::lock_guard<std::mutex> guard(_lock);
        ++_wakeups;
    }
    _changed.notify_all();
}

void DestinationTurns::end(unsigned short address)
{
    {
        std::lock_guard<std::mutex> guard(_lock);
        auto found = _holders.find(address);
        if (found == _holders.end() || --found->second.depth > 0)
            return;
        _holders.erase(found);
    }
    _changed.notify_all();
}

}  // namespace vormek::kernel
