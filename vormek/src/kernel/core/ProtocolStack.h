// ProtocolStack: the kernel's protocol stack, a queue connector holding an ordered list of
// protocol layers (bottom first) and one worker, "Protocol Stack Event Queue", that moves every
// packet through them.
//
// Whatever enters the stack becomes a ProtocolPacket on the event queue: a telegram sent by a user
// above (send -> txImpl, which blocks the sender until the worker has finished its packet), a
// telegram received by the link layer below, a timer event of the transport layer. The worker takes
// them one at a time and walks each down (from the top layer) or up (from the bottom layer), so the
// layers' state machines never run concurrently. A packet that leaves the walk without an error is
// published by the stack connector: notifyTx going down, notifyRx going up (which fills the
// stack's scoped receive queues). An internal packet is never published.
//
// The connection set records the remote addresses with which a transport connection is open; the
// transport layer changes it on the worker, the kernel manager reads it on the sender's thread.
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

#include <mutex>
#include <set>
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
    // One walk of the packet and its publication; run by the worker.
    void dispatch(const ProtocolPacket::Ptr& packet);

    void addConnection(unsigned short address);
    bool hasConnection(unsigned short address) const;
    void removeConnection(unsigned short address);
    void clearConnections();
    // Whether stop has run (the stack is never started again).
    bool isStopped() const;

    bool isKernelTransportLayer() const { return _kernelTransportLayer; }
    void setKernelTransportLayer(bool on) { _kernelTransportLayer = on; }

protected:
    // Posts the KNX packet down and waits until the worker has finished it; any error but Ignored
    // is thrown (throwKernelError). PacketException (0x3008) for a packet that is not a KnxPacket.
    void txImpl(connector::PacketPtr packet) override;

private:
    void eventWorker();

    std::set<unsigned short> _connections;
    mutable std::mutex _connectionLock;
    std::vector<ProtocolLayer::Ptr> _layers;
    bool _kernelTransportLayer = true;
    connector::NotificationQueue _eventQueue;
    mutable std::mutex _lifecycleLock;  // guards _stopped against postEvent
    bool _stopped = false;
    connector::ActiveFunction _eventWorker;
};

}  // namespace vormek::kernel
