// NotificationQueue: the unbounded, mutex-guarded FIFO by which packets and events cross between
// the SDK's threads (receive queues of queue connectors and scoped receive queues, the queue of
// the asynchronous notification handler, the protocol stack's event queue). Any number of
// producers and consumers may share one queue; bounds are the owners' rule, the queue never
// refuses an item. A consumer that finds the queue empty looks again for a few tens of
// microseconds before it sleeps, so a steady stream of items costs no wake-up calls; a queue whose
// consumer is not waited for (the asynchronous notification handler's) is made without that look,
// so that its consumer takes no processor time from the threads a caller waits for.
#pragma once

#include "connector/PacketNotification.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace vormek::connector {

// Connector time-outs arrive as unsigned numbers; a queue waits at most INT_MAX milliseconds.
// Larger values saturate instead of wrapping to a negative time-out (which would not wait at all).
int clampTimeout(unsigned long long milliseconds);

class NotificationQueue {
public:
    // Whether a consumer that finds the queue empty looks again for a while before it sleeps.
    enum class EmptyWait { SpinThenSleep, Sleep };

    explicit NotificationQueue(EmptyWait emptyWait = EmptyWait::SpinThenSleep);
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;
    ~NotificationQueue();

    // Appends at the back and wakes one waiting consumer.
    void push(PacketNotification::Ptr notification);
    // Removes and returns the oldest item, waiting up to timeoutMs for one to arrive; an empty
    // pointer when none came by the deadline. 0 or less does not wait. Wake-ups that find the queue
    // empty (spurious ones, or an item taken by another consumer) go on waiting until the deadline.
    PacketNotification::Ptr pop(int timeoutMs);
    // Waits up to timeoutMs until the queue holds an item, without taking it; a wake ends the wait
    // as it ends a pop. True when an item is there. For a consumer that takes its items under a
    // lock of its own, shared with others that take them without waiting.
    bool waitForItem(int timeoutMs);
    // front followed by popFront is for a single consumer only; both do nothing on an empty queue
    // (front then returns an empty pointer).
    PacketNotification::Ptr front() const;
    void popFront();
    int size() const;
    bool empty() const;
    // Drops every item; waiting consumers are not woken.
    void clear();
    // Ends the pop in progress, or else the next one, at once: it returns what the queue holds,
    // an empty pointer when that is nothing. For waits that must look at something else (a
    // cancel, a closed port) as soon as it happens, not only when an item comes.
    void wake();

protected:
    // Called with the mutex held after every change of the items or the wake flag.
    void updateReady();

    std::deque<PacketNotification::Ptr> _items;
    // Set by wake, taken by the next pop to return.
    bool _woken = false;
    // Consumers inside pop's wait; a push with none skips the wake-up call.
    int _waiting = 0;
    // An item or a wake is there: what a consumer about to sleep looks at without the mutex.
    std::atomic<bool> _ready{false};
    mutable std::mutex _mutex;
    std::condition_variable _condition;

private:
    const EmptyWait _emptyWait;

    // Returns when an item or a wake is there, or after a short while.
    void spinForItem() const;
    // Waits up to timeoutMs for an item or a wake (which it takes) and returns holding the mutex.
    std::unique_lock<std::mutex> waitUntilReady(int timeoutMs);
};

}  // namespace vormek::connector
