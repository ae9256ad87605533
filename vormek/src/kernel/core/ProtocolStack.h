// ProtocolStack: the kernel's protocol stack, a queue connector holding an ordered list of
// protocol layers (bottom first) and one worker, "Protocol Stack Event Queue", that moves packets
// through them.
//
// Whatever enters the stack becomes a ProtocolPacket that is walked down (from the top layer) or
// up (from the bottom layer), one walk at a time under the walk lock, so the layers' state machines
// never run concurrently, and in the order the packets arrived. Timer events of the transport layer
// go onto the event queue, which the worker takes in order; so do telegrams received by the link
// layer below, unless they can be walked at once on the receiving thread (passUp: nothing else is
// walking or queued). That thread also delivers the port's confirmations, so it never waits for the
// port: what the layers send while it walks (the transport layer's T_ACK of a numbered answer)
// is deferred, put on the event queue and sent to the port after the walk by whoever walks next
// (the worker, or a sender before its own telegram), so the answer reaches its waiter without
// waiting for the acknowledgement to be confirmed, and nothing overtakes the acknowledgement on
// the wire. A telegram sent by a user above (send ->
// txImpl) is walked on the sender's own thread while the stack runs (before start it waits in the
// queue for the worker): the sender takes the walk lock, walks what is queued before it, then its
// own packet, then what arrived meanwhile (mostly the confirmation it is about to wait for), so a
// request and its confirmation need no thread hand-off. The sender's watch for its giving up
// (access::ConfirmWaits) goes with its own packet only (ProtocolPacket::getSenderWatch): a cancel
// of the sender never ends the port's wait for a telegram of another connection walked on its
// thread. A packet that leaves the walk without an error is published by the stack connector:
// notifyTx going down, notifyRx going up (which fills the stack's scoped receive queues). An internal packet is never published. The stack connector
// has no notification thread: its signals are emitted at once by the walking thread, with the walk
// lock held, so a listener must not send through the stack.
//
// The connection set records the remote addresses with which a transport connection is open, each
// with the number the connection got as it was added (1, 2, ... through the stack's life, never
// given twice); the transport layer changes it during walks, the kernel manager and the service
// port read it on the sender's thread.
//
// Once stopped, the stack is not started again: packets still queued then, and packets posted
// afterwards, are finished at once with the error Protocol Error, so no sender waits forever, and
// the waits of the stack's callers are woken (wakeWaiters) to notice the stop.
#pragma once

#include "connector/CallbackThread.h"
#include "connector/NotificationQueue.h"
#include "connector/QueueConnector.h"
#include "kernel/core/ProtocolLayer.h"
#include "kernel/core/ProtocolPacket.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vormek::kernel {

class ProtocolStack : public connector::QueueConnector
{
public:
    using Ptr = std::shared_ptr<ProtocolStack>;

    ProtocolStack();
    ~ProtocolStack() override;

    std::string getDescription() const override;

    // Links the layer above the current top layer.
    void addLayer(const ProtocolLayer::Ptr& layer);
    // Enables notifications, starts the worker, then every layer (bottom first);
    // NoLayersDefinedException (0x3007) without layers.
    void start();
    // Stops the worker, wakes the waiters, then stops every layer (bottom first), unlinks and
    // drops them, clears the connection set and disables notifications.
    void stop();
    // Wakes every caller waiting on the stack (its scoped queues) to look at its wake check.
    virtual void wakeWaiters();

    // Appends the packet to the event queue (no bound).
    void postEvent(const ProtocolPacket::Ptr& packet);
    // A telegram received by the bottom layer: walked up at once on the calling thread when the
    // stack runs and no walk is under way or queued (what the layers send meanwhile is deferred),
    // otherwise posted for the worker.
    void passUp(const ProtocolPacket::Ptr& packet);
    // Inside a walk: whether the bottom layer must defer what goes to the port now (deferSend).
    bool isDeferringSends() const { return _deferringSends; }
    // Queues a telegram that the bottom layer was given while sends are deferred; it goes to the
    // port in queue order (one still queued when the stack stops is dropped like any event: the
    // transport layer's T_Disconnects follow).
    void deferSend(const ProtocolPacket::Ptr& packet);
    // One walk of the packet and its publication; under the walk lock.
    void dispatch(const ProtocolPacket::Ptr& packet);

    // Records a new connection to the address under the next number.
    void addConnection(unsigned short address);
    bool hasConnection(unsigned short address) const;
    // The number of the connection to the address that is open now; 0 when none is.
    unsigned long connectionNumber(unsigned short address) const;
    void removeConnection(unsigned short address);
    void clearConnections();
    // Whether stop has run (the stack is never started again).
    bool isStopped() const;

    bool isKernelTransportLayer() const { return _kernelTransportLayer; }
    void setKernelTransportLayer(bool on) { _kernelTransportLayer = on; }

protected:
    // Walks the KNX packet down on the calling thread (see above); any error but Ignored is thrown
    // (throwKernelError). PacketException (0x3008) for a packet that is not a KnxPacket.
    void txImpl(connector::PacketPtr packet) override;

private:
    void eventWorker();
    // Walks and finishes the events queued now, oldest first; under the walk lock.
    void runQueued();
    // Dispatches the packet and signals its completion, whatever happens; under the walk lock.
    void run(const ProtocolPacket::Ptr& packet);
    // A deferred telegram to the port through the bottom layer; under the walk lock.
    void sendDeferred(const ProtocolPacket::Ptr& packet);
    // Started (layers included) and not stopped: senders walk their packets themselves.
    bool isRunning() const;
    // Whether a layer would send on receiving the packet; inside a walk.
    bool sendsOnReceive(const ProtocolPacket& packet) const;

    // The walk lock, and which thread holds it (a port that delivers on the sending thread must
    // not make that thread take it again).
    class Walk;

    std::map<unsigned short, unsigned long> _connections;
    unsigned long _connectionsAdded = 0;
    mutable std::mutex _connectionLock;
    std::vector<ProtocolLayer::Ptr> _layers;
    bool _kernelTransportLayer = true;
    connector::NotificationQueue _eventQueue;
    // Held by whoever walks packets through the layers: the worker, a sender or a receiving thread.
    std::mutex _walkLock;
    std::atomic<std::thread::id> _walker{};
    // Set by the walker (under the walk lock) while the bottom layer defers its sends.
    bool _deferringSends = false;
    mutable std::mutex _lifecycleLock;  // guards _started and _stopped against postEvent
    bool _started = false;
    bool _stopped = false;
    connector::ActiveFunction _eventWorker;
};

}  // namespace vormek::kernel
