// QueueConnector: the connector with receive queues and workers on which every transport builds.
//
// A transport overrides txImpl (write one packet) and rxImpl (read once, blocking for a while) and,
// when it reads on a thread of its own, calls startRx(0) in its openImpl; closeImpl stops the
// workers again. send() runs txImpl in the calling thread (transmit queueing stays off unless
// startTx is called). Every packet the transport reports through notifyRx is first copied, as the
// same shared packet, into every registered ScopedQueueConnectorRxQueue (at most 255 per queue) and
// then handed to the connector's notification handler.
//
// ScopedQueueConnectorRxQueue is the receive queue of one request/response exchange: make it on
// the connector before sending, send, then receive(timeout) on it until the answer comes; it
// unregisters when it goes out of scope. It is a connector without properties of its own (every
// telegram sent makes and drops several of them). queueLock is never held while txImpl, rxImpl or the
// signals run.
#pragma once

#include "connector/CallbackThread.h"
#include "connector/Connector.h"
#include "connector/NotificationQueue.h"

#include <Poco/Mutex.h>

#include <vector>

namespace vormek::connector {

class ScopedQueueConnectorRxQueue;

class QueueConnector : public Connector
{
public:
    QueueConnector();
    // Stops both workers; derived transports stop and close in their own destructors first.
    ~QueueConnector() override;

    // Queues the packet for the Tx worker while transmit queueing is on, otherwise runs txImpl
    // in the calling thread. A Poco::Exception is passed on unchanged: the caller decides what the
    // failure means (a refused request is ordinary), so it is logged at information level only.
    void send(PacketPtr packet) override;
    // Waits on the connector's own receive queue (which only derived classes fill).
    PacketPtr receive() override;
    // Throws Poco::TimeoutException when nothing came in time.
    PacketPtr receive(unsigned long timeoutMs) override;
    void clearRxQueue() override;
    void clearTxQueue() override;
    // Copies the packet into every scoped receive queue, then reports it like every connector.
    void notifyRx(PacketPtr packet) override;

    // Ends the receive in progress on every scoped queue (or else its next one) at once with
    // Poco::TimeoutException, so that a wait looping on it looks at once at whatever ends it
    // (a cancel, a closed port, a stopped stack) instead of after its time-out.
    void wakeScopedQueues();

    virtual void startTx(int periodMs);
    virtual void stopTx();
    virtual void startRx(int periodMs);
    virtual void stopRx();

protected:
    // Stops the Rx worker, then the Tx worker.
    void closeImpl() override;
    // Wakes every scoped queue: from now on their receives end at once (see below).
    void abandonImpl() override;

    // Stops the Rx worker and waits until an rxImpl still running has returned, however long it
    // takes (at once on the worker itself). A transport that reads on the worker calls it in its
    // destructor: stopRx gives up after its hand-shake, and a stuck rxImpl would go on using the
    // transport's members after they are gone.
    void stopRxAndWait();
    // Called by rxImpl on the Rx worker when the transport's reading has ended (and the transport
    // has said so itself): the worker ends once this call of rxImpl returns, as after an exception
    // but without one. A later startRx starts it again.
    void endRxWorker();

    // Writes one packet to the transport.
    virtual void txImpl(PacketPtr packet);
    // Reads from the transport once and hands what came on towards notifyRx.
    virtual void rxImpl();

    // Pushes the packet while the queue holds fewer than maxQueueSize packets, else drops it.
    void enqueue(NotificationQueue& queue, PacketPtr packet, int direction);
    // The next packet within the time-out; empty (or Poco::TimeoutException when asked) otherwise.
    PacketPtr dequeue(NotificationQueue& queue, int timeoutMs, bool throwOnTimeout);

private:
    friend class ScopedQueueConnectorRxQueue;

    // Dequeues in rounds of one second until a packet comes.
    PacketPtr waitForPacket(NotificationQueue& queue);
    void txWorker();
    void stopTxWorker();
    void rxWorker();
    void registerQueue(NotificationQueue& queue);
    void unregisterQueue(NotificationQueue& queue);

    // Declared before the workers: members go in reverse order, so the lock and the queues that
    // a worker touches outlive the workers' own destruction.
    Poco::Mutex _queueLock;
    NotificationQueue _rxQueue;
    NotificationQueue _txQueue;
    std::vector<NotificationQueue*> _scopedQueues;
    bool _txEnabled = false;
    const int _maxQueueSize = 255;
    ActiveFunction _txActiveFunction;
    ActiveFunction _rxActiveFunction;
};

// Collects every packet its owner receives from its construction to its destruction.
class ScopedQueueConnectorRxQueue : public Connector
{
public:
    // The owner must outlive the scoped queue.
    explicit ScopedQueueConnectorRxQueue(QueueConnector& owner);
    ~ScopedQueueConnectorRxQueue() override;

    // The owner's send.
    void send(PacketPtr packet) override;
    // Waits until a packet comes.
    PacketPtr receive() override;
    // A packet, or Poco::TimeoutException (also at once after the owner's wakeScopedQueues, and
    // always once the owner was abandoned); never an empty pointer.
    PacketPtr receive(unsigned long timeoutMs) override;
    // Ends this queue's running receive (or its next one) as wakeScopedQueues does.
    void wake();

private:
    QueueConnector& _owner;
    NotificationQueue _queue;
};

}  // namespace vormek::connector
