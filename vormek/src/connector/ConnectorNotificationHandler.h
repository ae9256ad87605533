// Notification handlers: the objects that emit a Connector's packet, event and queue-size signals.
//
// A connector hands every received packet, sent packet and event code to the one handler it owns.
// ConnectorNotificationHandler emits the connector's signals at once in the reporting thread.
// AsyncConnectorNotificationHandler queues the reports and emits them, in passes of at most
// batchSize notifications, on a worker of the shared thread pool that runs exactly while the
// handler is enabled; it reports how far its queue has grown on the queue-size signal.
// A connector stamps a packet and queues it in one step (Connector.h), so the worker emits a
// connector's packets in the order of their time stamps. ScopedAsyncNotification switches a connector's notifications on for one exchange.
#pragma once

#include "connector/CallbackThread.h"
#include "connector/NotificationQueue.h"
#include "connector/Packet.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vormek::connector {

class Connector;

class ConnectorNotificationHandler
{
public:
    // The connector owns its handler and must outlive it.
    explicit ConnectorNotificationHandler(Connector& connector);
    ConnectorNotificationHandler(const ConnectorNotificationHandler&) = delete;
    ConnectorNotificationHandler& operator=(const ConnectorNotificationHandler&) = delete;
    virtual ~ConnectorNotificationHandler();

    virtual void setEnabled(bool enable);
    virtual void disable();
    virtual bool isEnabled() const;
    // True for a handler that only queues reports for a thread of its own (never emits in the
    // reporting thread); false for this one.
    virtual bool queuesReports() const;
    // Values below 1 are taken as 1.
    virtual void setBatchSize(int size);
    // The synchronous handler emits in the calling thread, enabled or not.
    virtual void onRx(PacketPtr packet);
    virtual void onTx(PacketPtr packet);
    virtual void onEvent(unsigned int code);
    virtual void onQueueSize(int now, int was);

protected:
    Connector& connector() const;
    int batchSize() const;
    // Emits the packet signal with the direction, then the received (0) or sent (1) packet signal;
    // a packet with any other direction is not emitted.
    void emitPacket(const PacketPtr& packet, int direction);
    void emitEvent(unsigned int code);

private:
    Connector* _connector;
    std::atomic<bool> _enabled{false};
    std::atomic<int> _batchSize{25};
};

class AsyncConnectorNotificationHandler : public ConnectorNotificationHandler
{
public:
    explicit AsyncConnectorNotificationHandler(Connector& connector);
    ~AsyncConnectorNotificationHandler() override;

    // Enabling starts the worker (a failed start leaves the handler disabled and rethrows);
    // disabling lets the worker deliver what is queued (waiting at most one second, and not at
    // all on the worker itself), then stops it. Reports made while disabled are dropped.
    void setEnabled(bool enable) override;
    void onRx(PacketPtr packet) override;
    void onTx(PacketPtr packet) override;
    void onEvent(unsigned int code) override;
    bool queuesReports() const override;

private:
    void push(std::shared_ptr<PacketNotification> notification);
    // One pass of the worker.
    void onSignal();
    void deliver(const PacketNotification& notification);
    void markDelivered();
    void waitUntilDrained();

    NotificationQueue _queue;
    int _lastQueueSize = 0;
    // Reports queued and not yet taken by the worker; the drain before a stop waits for 0.
    std::atomic<int> _pending{0};
    std::atomic<bool> _stopPending{false};
    std::mutex _drainLock;
    std::condition_variable _drained;
    // Serialises enabling and disabling, so that the enabled flag matches the worker.
    std::mutex _enableLock;
    CallbackThread _thread;
    CallbackThreadRunner _runner;
};

// Enables a connector's notifications for its lifetime and restores the earlier state at its end;
// connect() listens to the connector's received packets meanwhile.
class ScopedAsyncNotification
{
public:
    explicit ScopedAsyncNotification(Connector& connector);
    ScopedAsyncNotification(const ScopedAsyncNotification&) = delete;
    ScopedAsyncNotification& operator=(const ScopedAsyncNotification&) = delete;
    ~ScopedAsyncNotification();

    void connect(const std::function<void(PacketPtr)>& listener);

private:
    Connector* _connector;
    bool _wasEnabled;
    boost::signals2::scoped_connection _connection;
};

}  // namespace vormek::connector
