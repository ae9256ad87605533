// ConfirmWaits: the KNX port's waits for the confirmations of sent telegrams, for senders that may
// give up before their telegram is confirmed.
//
// A port's send waits for the interface's L_Data.con on the sending thread (KnxPort::waitConfirm),
// up to the port's confirmation time-out. A sender that may give up meanwhile (a cancelled service,
// a port that closes under it) sends inside a SenderWatch on its thread, with a check that says
// whether it has given up. Each confirmation wait registers with its port's ConfirmWaits while it
// runs, together with the watch of its sending thread at that moment; wake() wakes the waits that
// have a watch, and each of them asks its own watch on its own thread: a sender that has given up
// ends its wait with SendAbandonedException (the telegram may have gone out; what the interface
// confirms later is no failure of the port), every other wait goes on, however many wakes come
// and whenever they come. A sender that has given up before it sends (it ends what its request
// left behind) does not wait at all. Waits of senders without a watch are never cut short.
//
// A watch covers only its sender's own telegrams. Whoever sends other telegrams on a watched
// thread (the protocol stack walks what other connections have queued on the thread of the caller
// that walks next) hides the watch for them, or hands each telegram the watch of its own sender,
// with a WatchScope.
//
// Threads: waits register and look at their watch on the sending threads; wake may be called from
// any thread.
#pragma once

#include <functional>
#include <list>
#include <mutex>

namespace vormek::connector {
class ScopedQueueConnectorRxQueue;
}

namespace vormek::access {

class ConfirmWaits
{
public:
    class SenderWatch;

private:
    struct Entry
    {
        connector::ScopedQueueConnectorRxQueue* queue;
        const SenderWatch* watch;
    };

public:
    // The sending thread's watch while it lives (one per thread at a time).
    class SenderWatch
    {
    public:
        explicit SenderWatch(std::function<bool()> givenUp);
        ~SenderWatch();
        SenderWatch(const SenderWatch&) = delete;
        SenderWatch& operator=(const SenderWatch&) = delete;

        // The watch in force on the calling thread, if any.
        static const SenderWatch* current();

    private:
        friend class ConfirmWaits;
        std::function<bool()> _givenUp;
        const SenderWatch* _outer;
    };

    // Puts the given watch (none: nullptr) in force on the calling thread while it lives, for
    // telegrams sent there on behalf of another sender or of none.
    class WatchScope
    {
    public:
        explicit WatchScope(const SenderWatch* watch);
        ~WatchScope();
        WatchScope(const WatchScope&) = delete;
        WatchScope& operator=(const WatchScope&) = delete;

    private:
        const SenderWatch* _outer;
    };

    // One confirmation wait on the queue, registered while it lives.
    class Wait
    {
    public:
        Wait(ConfirmWaits& waits, connector::ScopedQueueConnectorRxQueue& queue);
        ~Wait();
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;

        // SendAbandonedException when the sender has given up (before its telegram is waited
        // for: a T_Disconnect after a cancel; after a wake: the wait ends). Nothing for a wait
        // without a watch.
        void checkSender() const;

    private:
        ConfirmWaits& _waits;
        std::list<Entry>::iterator _entry;
    };

    // Wakes the registered waits of senders with a watch (see above).
    void wake();

private:
    std::mutex _lock;
    std::list<Entry> _waits;
};

}  // namespace vormek::access
