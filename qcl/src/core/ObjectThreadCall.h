// callOnObjectThread: runs a call on the thread an object lives on: at once when the caller is on
// that thread, else queued to its event loop (and dropped when the object goes first).
//
// The objects that repeat what the SDK's threads report as Qt signals (the port managers, the
// multi-port, the log pane's channel) emit through it, so that their signals only ever leave
// them on the GUI thread and reach the GUI receivers as direct calls. A signal emitted on another
// thread instead makes Qt queue a call to each receiver, and Qt 5 keeps the slot object of the
// connection for ever (32 bytes) when the receiver is destroyed while such a call is being
// queued to it: a dock closed or a bar rebuilt while a bus is busy. A call posted to the emitting
// object itself goes through no connection.
//
// Qt keeps a queued call in a slot object until the object's thread runs it, and hands it over
// under its event queue's lock; the last of Qt's references, counted by Qt's own atomic counter,
// destroys it, on the receiving thread or on the sending one. That order is kept inside QtCore,
// which ThreadSanitizer does not see, so HandedCall shows it on an atomic flag of its own: set once
// the call is stored, read before it runs, set again after it ran, read before it is destroyed.
// The caller's code before the hand-over, the call itself and whatever runs beside them stay
// checked as any other code.
//
// Any thread.
#pragma once

#include <QObject>

#include <atomic>
#include <utility>

namespace qcl {

namespace detail {

template <class Call>
class HandedCall
{
public:
    explicit HandedCall(Call call) : _call(std::move(call)) {}

    // Qt moves the call into its slot object after writing its own fields, so the flag set here is
    // the sending thread's last write to that object.
    HandedCall(HandedCall&& other) : _call(std::move(other._call))
    {
        _handedOver.store(true, std::memory_order_release);
    }

    HandedCall(const HandedCall&) = delete;
    HandedCall& operator=(const HandedCall&) = delete;
    HandedCall& operator=(HandedCall&&) = delete;

    ~HandedCall() { _handedOver.load(std::memory_order_acquire); }

    void operator()()
    {
        _handedOver.load(std::memory_order_acquire);
        _call();
        _handedOver.store(true, std::memory_order_release);
    }

private:
    Call _call;
    std::atomic<bool> _handedOver{false};
};

}  // namespace detail

template <class Call>
void callOnObjectThread(QObject& object, Call call)
{
    QMetaObject::invokeMethod(&object, detail::HandedCall<Call>(std::move(call)), Qt::AutoConnection);
}

}  // namespace qcl
