// Connector: the abstract endpoint through which everything in the SDK sends and receives packets.
//
// A connector is a PropertyCollection that publishes its settings and state ("port.type",
// "last_error_code", "last_error_message" and whatever a port adds). It wraps the transport hooks
// openImpl/closeImpl/isOpenImpl in an open/close protocol with events (1 opening, 2 opened,
// 3 closing, 4 closed, 0 a last error was stored, 12 properties changed) under its own open/close
// lock. The connector never emits its five signals itself: every packet and event report goes to
// its ConnectorNotificationHandler, by default an asynchronous one that emits them on a worker of
// its own while the connector is open. QueueConnector adds receive queues and workers on top.
// A connector that only hands packets through (a scoped receive queue, one per request/response
// exchange) is built without the connector's properties, and so without a notification handler
// until something asks for one: it is made and dropped for every telegram sent. For the same
// reason each signal is made when it is first asked for, and a report goes only to the signals
// that somebody listens to at that moment (an asynchronous handler queues no packet for nobody,
// nor an event that only slots connected for other codes listen to: see connectEvents).
//
// A packet is stamped (its time and, unless it has one, the connector's description) as it is
// reported; a handler that queues reports gets it stamped and queued in one step, so that a
// connector's listeners get its packets in the order of their time stamps.
//
// abandon ends an open under way from another thread without the open/close lock.
//
// Lock order: the open/close lock is taken before the property lock, never the reverse.
#pragma once

#include "connector/ConnectorNotificationHandler.h"
#include "connector/EventWatches.h"
#include "connector/LazySignal.h"
#include "connector/Packet.h"
#include "connector/PacketFactory.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vormek::connector {

// The event codes a connector raises itself; ports and the port holder add further codes.
enum ConnectorEvent : unsigned long {
    LastErrorEvent = 0,
    OpeningEvent = 1,
    OpenedEvent = 2,
    ClosingEvent = 3,
    ClosedEvent = 4,
    PropertiesChangedEvent = 12,
};

class Connector : public utility::PropertyCollection
{
public:
    using Ptr = std::shared_ptr<Connector>;
    using PacketSignal = boost::signals2::signal<void(PacketPtr, int)>;
    using DirectedPacketSignal = boost::signals2::signal<void(PacketPtr)>;
    using EventSignal = boost::signals2::signal<void(unsigned long)>;
    using QueueSizeSignal = boost::signals2::signal<void(int, int)>;

    Connector();
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;
    // Disables and destroys the notification handler; does not close (derived classes do).
    ~Connector() override;

    // Enables notifications, raises 1, runs openImpl, raises 2. A Poco::Exception is stored as
    // the last error (event 0) and rethrown unchanged. Nothing happens when already open.
    virtual void open();
    // Raises 3, runs closeImpl, raises 4, then disables notifications unless they are kept.
    virtual void close();
    virtual bool isOpen();
    // For an owner that goes away while another thread opens the connector (the program ends, say):
    // the open under way ends as soon as it can with an exception, cleaning up as a failed open
    // does (a connection that the other end granted meanwhile is ended), and every later open fails
    // at once. Takes no lock of the connector, so it never waits for the open; any thread.
    void abandon();
    bool isAbandoned() const { return _abandoned.load(); }
    virtual void send(PacketPtr packet);
    virtual PacketPtr receive();
    virtual PacketPtr receive(unsigned long timeoutMs);
    virtual void clearRxQueue();
    virtual void clearTxQueue();
    virtual std::string getDescription() const;
    // setProperty for editors; refuses properties whose "ro" attribute is set.
    virtual void writeProperty(const std::string& key, const Poco::Dynamic::Var& value);
    virtual void getConfigurationKeys(std::set<std::string>& keys) const;
    // Stamp the packet and hand it to the notification handler (direction 0 or 1).
    virtual void notifyRx(PacketPtr packet);
    virtual void notifyTx(PacketPtr packet);
    virtual void notifyEvent(unsigned long code);
    virtual PacketPtr createPacket(const unsigned char* data, std::size_t length);
    virtual void resetProperties();

    void initProperties();
    // Stores the error code (1 for a code of 0) and display text, raises event 0 and rethrows a
    // copy of the same dynamic exception type.
    [[noreturn]] void setLastError(const Poco::Exception& e);
    std::string getPortType() const;
    // Merges the source's properties (overwriting); raises no change signal and no event 12.
    void setProperties(const utility::PropertyCollection& source);
    void enumerate(std::vector<utility::PropertyCollection>& endpoints);
    // Re-initialises an opening or open connector after its device was reset.
    void reinitializeAfterReset();

    // Whether a slot is connected to the packet signal or to the signal of the direction (0 or 1).
    bool hasPacketListeners(int direction) const;
    bool hasEventListeners() const;
    // Whether a connected slot of the event signal takes the code.
    bool wantsEvent(unsigned long code);
    // Connects a slot of the event signal that is called for the given codes only; an event that
    // no slot takes is not reported at all.
    boost::signals2::connection connectEvents(std::vector<unsigned long> codes,
                                              std::function<void(unsigned long)> slot);

    PacketSignal& getPacketSignal();
    DirectedPacketSignal& getRxPacketSignal();
    DirectedPacketSignal& getTxPacketSignal();
    EventSignal& getEventSignal();
    QueueSizeSignal& getQueueSizeSignal();

    void setNotificationsEnabled(bool enable);
    void disableNotifications();
    bool isNotificationsEnabled();
    void setKeepNotificationsAfterClose(bool keep);
    // Must be called before the connector is used: reports must not run meanwhile.
    void setNotificationHandler(std::unique_ptr<ConnectorNotificationHandler> handler);

protected:
    // Selects the constructor of a connector that only hands packets through.
    struct WithoutProperties
    {
    };
    // No "port.type" and no last-error properties; everything else as the default constructor.
    explicit Connector(WithoutProperties);

    // Stores the value, then raises event 12 while property-change notifications are on.
    void setPropertyImpl(const std::string& key, const Poco::Dynamic::Var& value) override;
    // For a connector that passes on packets another connector has reported already (a stack above
    // a port): its reports leave the packets' time stamps as they are, so that a packet keeps the
    // time it reached or left the bus while its first reporter's listeners still hold it. Called in
    // the constructor, before the connector reports anything.
    void keepPacketTimestamps();

    virtual void enumerateImpl(std::vector<utility::PropertyCollection>& endpoints);
    virtual void openImpl();
    virtual void closeImpl();
    virtual bool isOpenImpl();
    virtual void reinitializeImpl();
    virtual void reconfigureImpl();
    // The transport's part of abandon, on the abandoning thread: wakes the open's waits (nothing by
    // default).
    virtual void abandonImpl();

private:
    friend class PropertyChangeBatch;

    enum State : int { Opening = 0, Open = 1, Closing = 2, Closed = 3 };

    // The handler, made (disabled, asynchronous) on first use.
    ConnectorNotificationHandler& handler();
    // The handler when one exists, or nullptr.
    ConnectorNotificationHandler* existingHandler();
    void stamp(Packet& packet) const;
    // Stamps the packet and hands it to the handler (direction 0 or 1).
    void report(PacketPtr packet, int direction);

    std::recursive_mutex _openCloseLock;
    std::shared_ptr<PacketFactory> _packetFactory;
    LazySignal<PacketSignal> _packetSignal;
    LazySignal<DirectedPacketSignal> _rxPacketSignal;
    LazySignal<DirectedPacketSignal> _txPacketSignal;
    LazySignal<EventSignal> _eventSignal;
    EventWatches _eventWatches;
    LazySignal<QueueSizeSignal> _queueSizeSignal;
    std::atomic<bool> _notifyPropertyChanges{true};
    std::atomic<bool> _keepNotificationsAfterClose{false};
    bool _keepPacketTimestamps = false;
    // Held while a packet is stamped and queued by a handler that queues its reports, so that two
    // reporting threads (a port's sending thread and its receive worker) cannot queue their packets
    // in the other order than they stamped them. Nothing else is taken under it but the queue.
    std::mutex _reportOrder;
    bool _open = false;
    std::atomic<int> _state{Closed};
    std::atomic<bool> _abandoned{false};
    // Guards only the creation and replacement of the handler; no other lock is taken under it.
    std::mutex _handlerLock;
    std::unique_ptr<ConnectorNotificationHandler> _notificationHandler;
};

// Collects the property writes of its lifetime into a single event 12 raised at its end.
class PropertyChangeBatch
{
public:
    explicit PropertyChangeBatch(Connector& connector);
    PropertyChangeBatch(const PropertyChangeBatch&) = delete;
    PropertyChangeBatch& operator=(const PropertyChangeBatch&) = delete;
    ~PropertyChangeBatch();

private:
    Connector& _connector;
    bool _wasNotifying;
};

}  // namespace vormek::connector
