#include "access/core/ConfirmWaits.h"

#include "access/core/Exception.h"
#include "connector/QueueConnector.h"

namespace vormek::access {

namespace {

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

ConfirmWaits::Wait::Wait(ConfirmWaits& waits, connector::ScopedQueueConnectorRxQueue& queue)
    : _waits(waits)
{
    std::lock_guard<std::mutex> guard(waits._lock);
    _entry = waits._waits.insert(waits._waits.end(), Entry{&queue, currentWatch, false});
}

ConfirmWaits::Wait::~Wait()
{
    std::lock_guard<std::mutex> guard(_waits._lock);
    _waits._waits.erase(_entry);
}

void ConfirmWaits::Wait::checkSender() const
{
    // Asked on the sending thread, which the watch belongs to.
    if (_entry->watch && _entry->watch->_givenUp())
        throw SendAbandonedException();
}

bool ConfirmWaits::Wait::goesOnAfterWake()
{
    {
        std::lock_guard<std::mutex> guard(_waits._lock);
        if (!_entry->woken)
            return false;
        _entry->woken = false;
    }
    checkSender();
    return true;
}

void ConfirmWaits::wake()
{
    std::lock_guard<std::mutex> guard(_lock);
    for (Entry& entry : _waits) {
        if (!entry.watch)
            continue;
        entry.woken = true;
        entry.queue->wake();
    }
}

}  // namespace vormek::access
