/*
 * Keeps the watch in force on each thread in one thread_local pointer: every SenderWatch and
 * WatchScope saves the pointer it replaces and puts it back when destroyed, so on a thread they
 * must be destroyed in reverse order of creation. A Wait records the pointer in force when it
 * registers, and wake reads those records under the list's mutex.
 */
#include "access/core/ConfirmWaits.h"

#include "access/core/Exception.h"
#include "connector/QueueConnector.h"

namespace vormek::access {

namespace {

// Null on a thread that has no watch or scope in force.
thread_local const ConfirmWaits::SenderWatch* currentWatch = nullptr;

}  // namespace

ConfirmWaits::SenderWatch::SenderWatch(std::function<bool()> givenUp)
    : _givenUp(std::move(givenUp))
    , _outer(currentWatch)
{
    currentWatch = this;
}

ConfirmWaits::SenderWatch::~SenderWatch()
{
    currentWatch = _outer;
}

const ConfirmWaits::SenderWatch* ConfirmWaits::SenderWatch::current()
{
    return currentWatch;
}

ConfirmWaits::WatchScope::WatchScope(const SenderWatch* watch)
    : _outer(currentWatch)
{
    currentWatch = watch;
}

ConfirmWaits::WatchScope::~WatchScope()
{
    currentWatch = _outer;
}

ConfirmWaits::Wait::Wait(ConfirmWaits& waits, connector::ScopedQueueConnectorRxQueue& queue)
    : _waits(waits)
{
    std::lock_guard<std::mutex> guard(waits._lock);
    // A list iterator stays valid while other entries come and go, so the destructor erases
    // exactly this entry.
    _entry = waits._waits.insert(waits._waits.end(), Entry{&queue, currentWatch});
}

ConfirmWaits::Wait::~Wait()
{
    std::lock_guard<std::mutex> guard(_waits._lock);
    _waits._waits.erase(_entry);
}

void ConfirmWaits::Wait::checkSender() const
{
    // Asked on the sending thread, which the watch belongs to; the entry's watch is written only
    // when the wait registers, on this thread.
    if (_entry->watch && _entry->watch->_givenUp())
        throw SendAbandonedException();
}

void ConfirmWaits::wake()
{
    std::lock_guard<std::mutex> guard(_lock);
    for (const Entry& entry : _waits) {
        if (entry.watch)
            entry.queue->wake();
    }
}

}  // namespace vormek::access
