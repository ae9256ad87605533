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
// Any thread.
#pragma once

#include <QObject>

#include <utility>

namespace qcl {

template <class Call>
void callOnObjectThread(QObject& object, Call call)
{
    QMetaObject::invokeMethod(&object, std::move(call), Qt::AutoConnection);
}

}  // namespace qcl
