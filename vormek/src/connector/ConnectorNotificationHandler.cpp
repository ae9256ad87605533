#include "connector/ConnectorNotificationHandler.h"

#include "connector/Connector.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace vormek::connector {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.connector.ConnectorNotificationHandler");
    return instance;
}

// How long the worker waits for a notification when its queue is empty.
constexpr int IdleWaitMs = 100;
// How long a disable waits for the worker to deliver what is still queued.
constexpr auto DrainTimeout = std::chrono::milliseconds(1000);

// The handler whose pass the current thread is running, if any.
thread_local const AsyncConnectorNotificationHandler* passOf = nullptr;
// The pass's own liveness flag, on the worker's stack: a listener may destroy the handler whose
// pass called it, and the pass must then return without touching a member again.
thread_local bool* passAlive = nullptr;

struct PassScope {
    explicit PassScope(const AsyncConnectorNotificationHandler* handler)
    {
        passOf = handler;
        passAlive = &alive;
    }
    ~PassScope()
    {
        passOf = nullptr;
        passAlive = nullptr;
    }
    bool alive = true;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// ConnectorNotificationHandler

ConnectorNotificationHandler::ConnectorNotificationHandler(Connector& connector)
    : _connector(&connector)
{
}

ConnectorNotificationHandler::~ConnectorNotificationHandler()
{
    _enabled = false;
}

void ConnectorNotificationHandler::setEnabled(bool enable)
{
    _enabled = enable;
}

void ConnectorNotificationHandler::disable()
{
    setEnabled(false);
}

bool ConnectorNotificationHandler::isEnabled() const
{
    return _enabled;
}

bool ConnectorNotificationHandler::queuesReports() const
{
    return false;
}

void ConnectorNotificationHandler::setBatchSize(int size)
{
    _batchSize = std::max(size, 1);
}

void ConnectorNotificationHandler::onRx(PacketPtr packet)
{
    emitPacket(packet, Packet::Received);
}

void ConnectorNotificationHandler::onTx(PacketPtr packet)
{
    emitPacket(packet, Packet::Sent);
}

void ConnectorNotificationHandler::onEvent(unsigned int code)
{
    emitEvent(code);
}

void ConnectorNotificationHandler::onQueueSize(int now, int was)
{
    _connector->getQueueSizeSignal()(now, was);
}

Connector& ConnectorNotificationHandler::connector() const
{
    return *_connector;
}

int ConnectorNotificationHandler::batchSize() const
{
    return _batchSize;
}

void ConnectorNotificationHandler::emitPacket(const PacketPtr& packet, int direction)
{
    // Every telegram passes several connectors, and most of them have no packet listener: their
    // signals are not emitted (nor made).
    if ((direction != Packet::Received && direction != Packet::Sent) || !_connector->hasPacketListeners(direction))
        return;
    _connector->getPacketSignal()(packet, direction);
    if (direction == Packet::Received)
        _connector->getRxPacketSignal()(packet);
    else
        _connector->getTxPacketSignal()(packet);
}

void ConnectorNotificationHandler::emitEvent(unsigned int code)
{
    if (_connector->hasEventListeners())
        _connector->getEventSignal()(code);
}

// ---------------------------------------------------------------------------------------------
// AsyncConnectorNotificationHandler

AsyncConnectorNotificationHandler::AsyncConnectorNotificationHandler(Connector& connector)
    : ConnectorNotificationHandler(connector)
    , _queue(NotificationQueue::EmptyWait::Sleep)
    , _thread([this] { onSignal(); }, 0, "AsyncConnectorNotificationHandler")
    , _runner(_thread, false, true)
{
}

AsyncConnectorNotificationHandler::~AsyncConnectorNotificationHandler()
{
    if (passOf == this && passAlive)
        *passAlive = false;
    try {
        setEnabled(false);
    } catch (...) {
        // The runner stops the worker again when it is destroyed.
    }
}

void AsyncConnectorNotificationHandler::setEnabled(bool enable)
{
    // A listener switching its own handler runs on the worker and must not wait for a caller
    // that in turn waits for the worker's pass to end: it switches only when no other thread is
    // switching at that moment (else the other switch decides, and this one is logged and dropped).
    std::unique_lock<std::mutex> guard(_enableLock, std::defer_lock);
    if (passOf != this) {
        guard.lock();
    } else if (!guard.try_lock()) {
        if (logger().warning())
            logger().warning("setEnabled from a listener while another thread switches the handler: dropped");
        return;
    }
    if (enable == isEnabled())
        return;
    if (enable) {
        ConnectorNotificationHandler::setEnabled(true);
        try {
            _runner.start();
        } catch (...) {
            // Without a worker nothing would ever take the reports out of the queue.
            ConnectorNotificationHandler::setEnabled(false);
            throw;
        }
    } else {
        ConnectorNotificationHandler::setEnabled(false);
        waitUntilDrained();
        // A worker idling for the next notification ends its wait at once, not after the idle time.
        _runner.stop([this] { _queue.wake(); });
    }
}

void AsyncConnectorNotificationHandler::onRx(PacketPtr packet)
{
    // A packet that nobody listens to would only wake the worker to emit it to nobody.
    if (isEnabled() && connector().hasPacketListeners(Packet::Received))
        push(std::make_shared<PacketNotification>(packet, Packet::Received));
}

void AsyncConnectorNotificationHandler::onTx(PacketPtr packet)
{
    if (isEnabled() && connector().hasPacketListeners(Packet::Sent))
        push(std::make_shared<PacketNotification>(packet, Packet::Sent));
}

void AsyncConnectorNotificationHandler::onEvent(unsigned int code)
{
    // A port's traffic events (one per telegram) would wake the worker for slots that skip them.
    if (isEnabled() && connector().wantsEvent(code))
        push(std::make_shared<PacketNotification>(code));
}

bool AsyncConnectorNotificationHandler::queuesReports() const
{
    return true;
}

void AsyncConnectorNotificationHandler::push(std::shared_ptr<PacketNotification> notification)
{
    ++_pending;
    _queue.push(std::move(notification));
}

void AsyncConnectorNotificationHandler::onSignal()
{
    PassScope pass(this);
    try {
        if (_queue.empty()) {
            if (auto notification = _queue.pop(IdleWaitMs)) {
                markDelivered();
                deliver(*notification);
            }
            return;
        }
        // Read once per pass: the comparisons below do not see the updates made during it.
        const int step = batchSize();
        const int startCount = _queue.size();
        const int reported = _lastQueueSize;
        const int count = std::min(step, startCount);
        for (int taken = 1; taken <= count; ++taken) {
            const int remaining = startCount - taken;
            if (remaining % step == 0 && remaining != reported) {
                // Ordinary bursts fill the queue: its size is the queue-size signal's, a trace here.
                if (logger().debug())
                    logger().debug(fmt::format("Queue Signal now {} was {}", remaining, reported));
                onQueueSize(remaining, reported);
                _lastQueueSize = remaining;
            }
            auto notification = _queue.front();
            _queue.popFront();
            markDelivered();
            if (notification)
                deliver(*notification);
            if (!pass.alive)
                return;
        }
        if (_queue.empty() && reported != 0) {
            if (logger().debug())
                logger().debug(fmt::format("Queue Empty was {}", reported));
            onQueueSize(0, reported);
            _lastQueueSize = 0;
        }
    } catch (const Poco::Exception& e) {
        if (logger().error())
            logger().error(fmt::format("onSignal: {}", e.displayText()));
    } catch (const std::exception& e) {
        if (logger().error())
            logger().error(fmt::format("onSignal: {}", e.what()));
    } catch (...) {
        if (logger().error())
            logger().error("onSignal: unhandled exception");
    }
}

void AsyncConnectorNotificationHandler::deliver(const PacketNotification& notification)
{
    if (notification.isEvent())
        emitEvent(notification.getEvent());
    else
        emitPacket(notification.getPacket(), notification.getDirection());
}

void AsyncConnectorNotificationHandler::markDelivered()
{
    if (--_pending == 0 && _stopPending) {
        { std::lock_guard<std::mutex> guard(_drainLock); }
        _drained.notify_all();
    }
}

void AsyncConnectorNotificationHandler::waitUntilDrained()
{
    // A listener that disables its own connector runs on the worker, which cannot drain meanwhile.
    if (passOf == this)
        return;
    _stopPending = true;
    {
        std::unique_lock<std::mutex> lock(_drainLock);
        _drained.wait_for(lock, DrainTimeout, [this] { return _pending.load() <= 0; });
    }
    _stopPending = false;
}

// ---------------------------------------------------------------------------------------------
// ScopedAsyncNotification

ScopedAsyncNotification::ScopedAsyncNotification(Connector& connector)
    : _connector(&connector)
    , _wasEnabled(connector.isNotificationsEnabled())
{
    _connector->setNotificationsEnabled(true);
}

ScopedAsyncNotification::~ScopedAsyncNotification()
{
    _connection.disconnect();
    try {
        _connector->setNotificationsEnabled(_wasEnabled);
    } catch (...) {
        // Restoring the earlier state only stops or starts a worker; nothing to recover here.
    }
}

void ScopedAsyncNotification::connect(const std::function<void(PacketPtr)>& listener)
{
    _connection = _connector->getRxPacketSignal().connect(listener);
}

}  // namespace vormek::connector
