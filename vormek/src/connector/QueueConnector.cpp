/*
 * Implements the queue-backed connector. Packets reported through notifyRx go, as one shared
 * pointer, into each registered scoped queue under _queueLock and then to the base connector. send
 * reads the _txEnabled flag under the same lock and either queues the packet for the Tx worker or
 * calls txImpl at once. Two ActiveFunction workers run txWorker and rxWorker, and scoped queues
 * register and unregister themselves with their owner.
 */
#include "connector/QueueConnector.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Thread.h>
#include <fmt/format.h>

#include <algorithm>

namespace vormek::connector {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.connector.QueueConnector");
    return instance;
}

// How long the blocking receives and the Tx worker wait on a queue per round.
constexpr int PollMs = 1000;
// The pause of the default rxImpl, which keeps a connector without a reader from spinning.
constexpr long IdleReadMs = 1000;

}  // namespace

// ---------------------------------------------------------------------------------------------
// QueueConnector

QueueConnector::QueueConnector()
    : _txActiveFunction([this](ActiveFunction&) { txWorker(); }, 0, "QueueConnector Tx", false)
    , _rxActiveFunction([this](ActiveFunction&) { rxWorker(); }, 0, "QueueConnector Rx", false)
{
}

// Rx stops first so no further rxImpl round reports packets; _txEnabled is cleared under the lock
// before the Tx worker stops, so a concurrent send no longer queues behind a worker that is
// ending.
QueueConnector::~QueueConnector()
{
    stopRx();
    {
        Poco::Mutex::ScopedLock guard(_queueLock);
        _txEnabled = false;
    }
    stopTxWorker();
}

void QueueConnector::send(PacketPtr packet)
{
    try {
        {
            // The lock covers only the flag test and the push; txImpl always runs after it is
            // released.
            Poco::Mutex::ScopedLock guard(_queueLock);
            if (_txEnabled) {
                // enqueue drops the packet when 255 are already waiting; either way txImpl is not
                // called here.
                enqueue(_txQueue, std::move(packet), Packet::Sent);
                return;
            }
        }
        txImpl(std::move(packet));
    } catch (const Poco::Exception& e) {
        // The caller gets the exception; a transmit hook logs its own failure.
        if (logger().debug())
            logger().debug(e.displayText());
        throw;
    }
}

PacketPtr QueueConnector::receive()
{
    return waitForPacket(_rxQueue);
}

PacketPtr QueueConnector::receive(unsigned long timeoutMs)
{
    // A popped event notification carries no packet, so it also ends in Poco::TimeoutException, as
    // an expired wait does.
    return dequeue(_rxQueue, clampTimeout(timeoutMs), true);
}

void QueueConnector::clearRxQueue()
{
    _rxQueue.clear();
}

void QueueConnector::clearTxQueue()
{
    _txQueue.clear();
}

void QueueConnector::notifyRx(PacketPtr packet)
{
    if (!packet)
        return;
    {
        Poco::Mutex::ScopedLock guard(_queueLock);
        // Each queue gets its own copy of the pointer; a full queue drops only its copy, and the
        // others still take it.
        for (NotificationQueue* queue : _scopedQueues)
            enqueue(*queue, packet, Packet::Received);
    }
    Connector::notifyRx(std::move(packet));
}

void QueueConnector::startTx(int periodMs)
{
    {
        Poco::Mutex::ScopedLock guard(_queueLock);
        _txEnabled = true;
    }
    _txActiveFunction.start(periodMs);
}

void QueueConnector::stopTx()
{
    {
        Poco::Mutex::ScopedLock guard(_queueLock);
        // Clearing the flag first makes later sends run txImpl directly; packets already queued
        // stay in _txQueue until clearTxQueue or another startTx.
        _txEnabled = false;
    }
    stopTxWorker();
}

void QueueConnector::stopTxWorker()
{
    // The worker idles on the send queue; it ends that wait at once instead of after PollMs.
    _txActiveFunction.stop([this] { _txQueue.wake(); });
}

void QueueConnector::startRx(int periodMs)
{
    _rxActiveFunction.start(periodMs);
}

void QueueConnector::stopRx()
{
    _rxActiveFunction.stop();
}

void QueueConnector::stopRxAndWait()
{
    stopRx();
    _rxActiveFunction.getThread().waitRunEnded();
}

void QueueConnector::endRxWorker()
{
    _rxActiveFunction.getThread().requestStop();
}

void QueueConnector::closeImpl()
{
    stopRx();
    stopTx();
}

void QueueConnector::txImpl(PacketPtr)
{
    if (logger().warning())
        logger().warning("txImpl default implementation, packet not sent");
}

void QueueConnector::rxImpl()
{
    if (logger().warning())
        logger().warning("rxImpl default implementation, packet not received");
    Poco::Thread::sleep(IdleReadMs);
}

void QueueConnector::enqueue(NotificationQueue& queue, PacketPtr packet, int direction)
{
    // The limit is per queue: with 255 waiting, the 256th packet is dropped without any error.
    if (queue.size() < _maxQueueSize)
        queue.push(std::make_shared<PacketNotification>(std::move(packet), direction));
}

PacketPtr QueueConnector::dequeue(NotificationQueue& queue, int timeoutMs, bool throwOnTimeout)
{
    PacketPtr packet;
    // An expired or woken pop gives nothing, and an event notification gives no packet; both count
    // as no packet.
    if (auto notification = queue.pop(timeoutMs))
        packet = notification->getPacket();
    if (!packet && throwOnTimeout)
        throw Poco::TimeoutException();
    return packet;
}

PacketPtr QueueConnector::waitForPacket(NotificationQueue& queue)
{
    PacketPtr packet;
    // An empty round, including one ended by a wake, just starts the next, so this wait ends only
    // with a packet.
    while (!packet)
        packet = dequeue(queue, PollMs, false);
    return packet;
}

void QueueConnector::txWorker()
{
    PacketPtr packet = dequeue(_txQueue, PollMs, false);
    if (!packet)
        return;
    try {
        txImpl(std::move(packet));
    } catch (const Poco::Exception& e) {
        if (logger().error())
            logger().error(fmt::format("txImpl (thread) failed: {}", e.displayText()));
    }
}

void QueueConnector::rxWorker()
{
    rxImpl();
}

void QueueConnector::abandonImpl()
{
    wakeScopedQueues();
}

void QueueConnector::wakeScopedQueues()
{
    Poco::Mutex::ScopedLock guard(_queueLock);
    for (NotificationQueue* queue : _scopedQueues)
        queue->wake();
}

void QueueConnector::registerQueue(NotificationQueue& queue)
{
    Poco::Mutex::ScopedLock guard(_queueLock);
    _scopedQueues.push_back(&queue);
}

void QueueConnector::unregisterQueue(NotificationQueue& queue)
{
    Poco::Mutex::ScopedLock guard(_queueLock);
    auto found = std::find(_scopedQueues.begin(), _scopedQueues.end(), &queue);
    if (found != _scopedQueues.end())
        _scopedQueues.erase(found);
}

// ---------------------------------------------------------------------------------------------
// ScopedQueueConnectorRxQueue

ScopedQueueConnectorRxQueue::ScopedQueueConnectorRxQueue(QueueConnector& owner)
    : Connector(WithoutProperties())
    , _owner(owner)
{
    // Registered once _queue is built; packets the owner reported before this point never reach
    // it.
    _owner.registerQueue(_queue);
}

ScopedQueueConnectorRxQueue::~ScopedQueueConnectorRxQueue()
{
    _owner.unregisterQueue(_queue);
}

void ScopedQueueConnectorRxQueue::send(PacketPtr packet)
{
    _owner.send(std::move(packet));
}

PacketPtr ScopedQueueConnectorRxQueue::receive()
{
    // Unlike the timed receive, neither a wake nor abandon ends this wait; it returns only with a
    // packet.
    return _owner.waitForPacket(_queue);
}

PacketPtr ScopedQueueConnectorRxQueue::receive(unsigned long timeoutMs)
{
    // The wake of abandon ends a wait that began before it; this one, any that begins after.
    if (_owner.isAbandoned())
        throw Poco::TimeoutException("The connector was abandoned");
    // Events and wakes end this with Poco::TimeoutException, so an empty pointer never comes back.
    return _owner.dequeue(_queue, clampTimeout(timeoutMs), true);
}

void ScopedQueueConnectorRxQueue::wake()
{
    _queue.wake();
}

}  // namespace vormek::connector
