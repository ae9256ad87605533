/*
 * Implements the connector's open/close protocol, its own properties and the path of its reports.
 * open and close run under the recursive open/close lock. They move _state through Opening/Open or
 * Closing/Closed and raise events around the transport hooks, and any Poco::Exception goes through
 * setLastError, which stores it and rethrows it. Every packet and event goes to handler(), which
 * makes an asynchronous handler on first use. report stamps each packet and, for a queuing
 * handler, holds _reportOrder across stamping and queueing. PropertyChangeBatch turns event 12 off
 * for its lifetime and raises one at its end.
 */
#include "connector/Connector.h"

#include "connector/ConnectorKeys.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::connector {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.connector.Connector");
    return instance;
}

}  // namespace

Connector::Connector()
    : _packetFactory(std::make_shared<PacketFactory>())
{
    // Only the default constructor sets up the three properties; the WithoutProperties constructor
    // leaves the collection empty.
    initProperties();
}

Connector::Connector(WithoutProperties)
    : _packetFactory(std::make_shared<PacketFactory>())
{
}

Connector::~Connector()
{
    try {
        // The handler is disabled before it is dropped, so it takes no further reports while it is
        // torn down.
        if (auto* handler = existingHandler())
            handler->setEnabled(false);
        // The handler is moved out under _handlerLock and destroyed when this local leaves the try
        // block, after the guard is released.
        std::unique_ptr<ConnectorNotificationHandler> handler;
        {
            std::lock_guard<std::mutex> guard(_handlerLock);
            handler = std::move(_notificationHandler);
        }
    } catch (...) {
        // A connector going away has nobody left to report to.
    }
}

void Connector::open()
{
    std::lock_guard<std::recursive_mutex> guard(_openCloseLock);
    try {
        // Already open: returns without enabling notifications again and without raising events.
        if (isOpenImpl())
            return;
        // This throw also goes through the catch below, so an abandoned connector stores it as the
        // last error and raises event 0.
        if (isAbandoned())
            throw Poco::Exception("The connector was abandoned");
        // Enabling first (and making the handler if none exists) lets event 1 reach listeners.
        handler().setEnabled(true);
        _state = Opening;
        notifyEvent(OpeningEvent);
        openImpl();
        // _open and _state are only set once openImpl has returned without throwing.
        _open = true;
        _state = Open;
        notifyEvent(OpenedEvent);
    } catch (const Poco::Exception& e) {
        // The caller gets the exception and decides how loud the failure is: a trace line here.
        if (logger().debug())
            logger().debug(fmt::format("Open failed: {}", e.displayText()));
        // setLastError never returns: it rethrows the same dynamic exception type to the caller.
        setLastError(e);
    }
}

void Connector::close()
{
    std::lock_guard<std::recursive_mutex> guard(_openCloseLock);
    try {
        if (!isOpenImpl())
            return;
        _state = Closing;
        notifyEvent(ClosingEvent);
        closeImpl();
        _open = false;
        _state = Closed;
        notifyEvent(ClosedEvent);
        // Disabling comes after event 4 has been handed to the handler.
        if (!_keepNotificationsAfterClose)
            disableNotifications();
    } catch (const Poco::Exception& e) {
        if (logger().error())
            logger().error(fmt::format("error close {}", e.displayText()));
        setLastError(e);
    }
}

void Connector::abandon()
{
    // The flag is set before abandonImpl wakes the open, so the woken open and any later open see
    // it; no lock is taken.
    _abandoned.store(true);
    abandonImpl();
}

void Connector::abandonImpl()
{
}

bool Connector::isOpen()
{
    std::lock_guard<std::recursive_mutex> guard(_openCloseLock);
    // The cached flag is refreshed from the transport on each call.
    _open = isOpenImpl();
    return _open;
}

void Connector::send(PacketPtr)
{
}

PacketPtr Connector::receive()
{
    return {};
}

PacketPtr Connector::receive(unsigned long)
{
    return {};
}

void Connector::clearRxQueue()
{
}

void Connector::clearTxQueue()
{
}

std::string Connector::getDescription() const
{
    return "Connector";
}

void Connector::writeProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    // Read-only is judged by the key's "ro" attribute; a refused write leaves the value unchanged.
    if (utility::isReadOnly(*this, key))
        throw Poco::Exception(fmt::format("The property {} is read only", key));
    setProperty(key, value);
}

void Connector::getConfigurationKeys(std::set<std::string>& keys) const
{
    keys.insert(keys::PortType);
}

void Connector::notifyRx(PacketPtr packet)
{
    report(std::move(packet), Packet::Received);
}

void Connector::notifyTx(PacketPtr packet)
{
    report(std::move(packet), Packet::Sent);
}

void Connector::notifyEvent(unsigned long code)
{
    handler().onEvent(static_cast<unsigned int>(code));
}

PacketPtr Connector::createPacket(const unsigned char* data, std::size_t length)
{
    return _packetFactory->createPacket(data, length);
}

void Connector::resetProperties()
{
    clearProperties();
    initProperties();
}

void Connector::initProperties()
{
    setProperty(keys::PortType, std::string("Connector"));
    setProperty(keys::LastErrorCode, 0u);
    setProperty(keys::LastErrorMessage, std::string());
    utility::setDescription(*this, keys::PortType, "Port Type");
    // "port.type" stays writable; the two error properties are read-only, and all three are
    // hidden.
    utility::setReadOnly(*this, keys::PortType, false);
    utility::setDescription(*this, keys::LastErrorCode, "Last Error Code");
    utility::setReadOnly(*this, keys::LastErrorCode, true);
    utility::setDescription(*this, keys::LastErrorMessage, "Last Error Message");
    utility::setReadOnly(*this, keys::LastErrorMessage, true);
    for (const auto* key : {&keys::PortType, &keys::LastErrorCode, &keys::LastErrorMessage})
        utility::setVisible(*this, *key, false);
}

void Connector::setLastError(const Poco::Exception& e)
{
    const int code = e.code();
    // A code of 0 is stored as 1 and a code of 5 stays 5, so a stored error code is never 0.
    setProperty(keys::LastErrorCode, code == 0 ? 1u : static_cast<unsigned int>(code));
    setProperty(keys::LastErrorMessage, e.displayText());
    notifyEvent(LastErrorEvent);
    e.rethrow();
    throw e;  // not reached: rethrow() always throws; this only tells the compiler so
}

std::string Connector::getPortType() const
{
    return getProperty(keys::PortType).convert<std::string>();
}

void Connector::setProperties(const utility::PropertyCollection& source)
{
    merge(source, true);
}

void Connector::enumerate(std::vector<utility::PropertyCollection>& endpoints)
{
    // Enumeration waits for any open or close under way, since both hold this lock.
    std::lock_guard<std::recursive_mutex> guard(_openCloseLock);
    enumerateImpl(endpoints);
}

void Connector::reinitializeAfterReset()
{
    // The first check without the lock spares a closed connector the wait for the open/close lock.
    const int state = _state;
    if (state != Opening && state != Open)
        return;
    if (logger().information())
        logger().information("reinitializeAfterReset (wait for mutex)");
    std::lock_guard<std::recursive_mutex> guard(_openCloseLock);
    // Checked again under the lock: an open that held it has ended by now, and only a connector
    // that is Open is re-initialised.
    if (_state != Open)
        return;
    if (logger().information())
        logger().information("reinitializeAfterReset ...");
    reinitializeImpl();
    if (logger().information())
        logger().information("... reinitializeAfterReset done");
}

bool Connector::hasPacketListeners(int direction) const
{
    // Direction Packet::Received selects the rx signal; any other value selects the tx signal.
    const LazySignal<DirectedPacketSignal>& directed = direction == Packet::Received ? _rxPacketSignal : _txPacketSignal;
    return _packetSignal.hasSlots() || directed.hasSlots();
}

bool Connector::hasEventListeners() const
{
    return _eventSignal.hasSlots();
}

bool Connector::wantsEvent(unsigned long code)
{
    // hasEventListeners is checked first, so the event signal is only fetched when it has slots.
    return hasEventListeners() && _eventWatches.isWanted(_eventSignal.get(), code);
}

boost::signals2::connection Connector::connectEvents(std::vector<unsigned long> codes,
                                                     std::function<void(unsigned long)> slot)
{
    return _eventWatches.connect(_eventSignal.get(), std::move(codes), std::move(slot));
}

Connector::PacketSignal& Connector::getPacketSignal()
{
    return _packetSignal.get();
}

Connector::DirectedPacketSignal& Connector::getRxPacketSignal()
{
    return _rxPacketSignal.get();
}

Connector::DirectedPacketSignal& Connector::getTxPacketSignal()
{
    return _txPacketSignal.get();
}

Connector::EventSignal& Connector::getEventSignal()
{
    return _eventSignal.get();
}

Connector::QueueSizeSignal& Connector::getQueueSizeSignal()
{
    return _queueSizeSignal.get();
}

void Connector::setNotificationsEnabled(bool enable)
{
    if (enable)
        handler().setEnabled(true);
    else
        disableNotifications();
}

void Connector::disableNotifications()
{
    if (auto* handler = existingHandler())
        handler->setEnabled(false);
}

bool Connector::isNotificationsEnabled()
{
    return handler().isEnabled();
}

void Connector::setKeepNotificationsAfterClose(bool keep)
{
    _keepNotificationsAfterClose = keep;
}

void Connector::setNotificationHandler(std::unique_ptr<ConnectorNotificationHandler> handler)
{
    std::unique_ptr<ConnectorNotificationHandler> previous;
    {
        std::lock_guard<std::mutex> guard(_handlerLock);
        // The old handler leaves the lock in previous and is destroyed at the end of the function.
        previous = std::exchange(_notificationHandler, std::move(handler));
    }
    // Destroyed outside the lock: an asynchronous handler stops its worker on the way out.
}

void Connector::setPropertyImpl(const std::string& key, const Poco::Dynamic::Var& value)
{
    PropertyCollection::setPropertyImpl(key, value);
    // A PropertyChangeBatch turns _notifyPropertyChanges off, so its writes raise no event here.
    if (_notifyPropertyChanges)
        notifyEvent(PropertiesChangedEvent);
}

void Connector::keepPacketTimestamps()
{
    _keepPacketTimestamps = true;
}

void Connector::enumerateImpl(std::vector<utility::PropertyCollection>&)
{
}

void Connector::openImpl()
{
}

void Connector::closeImpl()
{
}

bool Connector::isOpenImpl()
{
    return _open;
}

void Connector::reinitializeImpl()
{
}

void Connector::reconfigureImpl()
{
}

ConnectorNotificationHandler& Connector::handler()
{
    std::lock_guard<std::mutex> guard(_handlerLock);
    // A connector built WithoutProperties gets its handler here too, only when a report or setting
    // first needs one.
    if (!_notificationHandler)
        _notificationHandler = std::make_unique<AsyncConnectorNotificationHandler>(*this);
    return *_notificationHandler;
}

ConnectorNotificationHandler* Connector::existingHandler()
{
    std::lock_guard<std::mutex> guard(_handlerLock);
    return _notificationHandler.get();
}

void Connector::report(PacketPtr packet, int direction)
{
    ConnectorNotificationHandler& to = handler();
    // A synchronous handler emits in this thread, where a listener may report again: no lock.
    std::unique_lock<std::mutex> order(_reportOrder, std::defer_lock);
    // When the handler queues reports, stamping and queueing happen as one step, so two reporting
    // threads queue packets in the order of their time stamps.
    if (to.queuesReports())
        order.lock();
    stamp(*packet);
    if (direction == Packet::Received)
        to.onRx(std::move(packet));
    else
        to.onTx(std::move(packet));
}

void Connector::stamp(Packet& packet) const
{
    // With packet metadata off, a packet is neither time-stamped nor given a description.
    if (!Packet::isMetadataEnabled())
        return;
    // A connector that called keepPacketTimestamps leaves the first reporter's time in place.
    if (!_keepPacketTimestamps)
        packet.updateTimestamp();
    // A description already set is kept: a packet that a port reported and a stack passes on keeps
    // the port's description.
    if (packet.getConnectorDescription().empty())
        packet.setConnectorDescription(getDescription());
}

// ---------------------------------------------------------------------------------------------
// PropertyChangeBatch

PropertyChangeBatch::PropertyChangeBatch(Connector& connector)
    : _connector(connector)
    , _wasNotifying(connector._notifyPropertyChanges.exchange(false))
{
}

PropertyChangeBatch::~PropertyChangeBatch()
{
    // In nested batches the inner one saw notifications already off and does nothing here, so only
    // the outer batch raises its single event 12.
    if (!_wasNotifying)
        return;
    // Notifications are turned back on before the event, so writes made by listeners raise their
    // own event 12.
    _connector._notifyPropertyChanges.exchange(true);
    try {
        _connector.notifyEvent(PropertiesChangedEvent);
    } catch (const std::exception& e) {
        // Only a synchronous handler's listener can throw here; a destructor must not pass it on.
        if (logger().error())
            logger().error(fmt::format("properties changed event failed: {}", e.what()));
    }
}

}  // namespace vormek::connector
