/*
 * Keeps the application's ports in a map from numeric id to item, split into enumerated ports and
 * user ports. setEnumeratedPorts replaces the enumerated ports as a whole, while user ports are
 * added one at a time. On insertion each port gets its id in port.id, and its event and packet
 * signals are relayed through the holder's signals tagged with that id. Removing an item destroys
 * it, and the item's destructor closes the port and cuts its connections. One mutex guards the
 * map, and the added and removed events are emitted after it is released.
 */
#include "access/core/AccessPortHolder.h"

#include "access/core/AccessPort.h"
#include "access/core/AccessPortFactory.h"
#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/usb/UsbPortEnumerator.h"
#include "connector/ConnectorKeys.h"

#include <Poco/Logger.h>

#include <algorithm>

namespace vormek::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.access.AccessPortHolder");
    return instance;
}

const char* const UnknownPortText = "Unable to get access port";

// Runs the action; a failure is logged as a warning after the prefix and swallowed.
template <class Action>
void logFailure(const std::string& prefix, Action&& action)
{
    try {
        action();
    } catch (const Poco::Exception& e) {
        logger().warning(prefix + " " + e.displayText());
    } catch (...) {
        logger().warning(prefix + " (Unknown Exception)");
    }
}

}  // namespace

// --- HolderItem

AccessPortHolder::HolderItem::HolderItem(connector::Connector::Ptr port, bool enumerated,
                                         boost::signals2::connection eventConnection,
                                         boost::signals2::connection packetConnection)
    : port(std::move(port))
    , enumerated(enumerated)
    , eventConnection(std::move(eventConnection))
    , packetConnection(std::move(packetConnection))
{}

// Runs whenever an item leaves the map, whether by erase, clear or the holder's destruction. It
// closes an open port, stops its notifications and disconnects the relays, so a removed port no
// longer reaches the holder's signals. The disconnects run even if the earlier steps throw.
AccessPortHolder::HolderItem::~HolderItem()
{
    try {
        if (port->isOpen())
            port->close();
    } catch (...) {
        // A port that fails to close is still taken out of the holder.
    }
    try {
        port->setKeepNotificationsAfterClose(false);
        port->disableNotifications();
    } catch (...) {
        // Nothing is left to report to.
    }
    eventConnection.disconnect();
    packetConnection.disconnect();
}

// --- AccessPortHolder

AccessPortHolder::AccessPortHolder()
{
    // USB ports created from now on recognise every supported interface.
    UsbPortEnumerator::initSupportedIds();
}

AccessPortHolder::~AccessPortHolder()
{
    closeAndRemovePorts();
}

bool AccessPortHolder::isEmpty()
{
    Lock lock(_mutex);
    return _items.empty();
}

connector::Connector::Ptr AccessPortHolder::createPort(const std::string& portType)
{
    auto port = AccessPortFactory::instance().create(portType);
    // A factory object that is not an access port is refused with the same exception as an unknown
    // key.
    if (!std::dynamic_pointer_cast<AccessPort>(port))
        throw UnsupportedPortTypeException(portType);
    port->setNotificationHandler(std::make_unique<connector::AsyncConnectorNotificationHandler>(*port));
    return port;
}

connector::Connector::Ptr AccessPortHolder::createPortFrom(const utility::PropertyCollection& description)
{
    if (!description.hasProperty(connector::keys::PortType))
        throw UnsupportedPortTypeException("empty");
    auto port = createPort(description.getProperty(connector::keys::PortType).convert<std::string>());
    port->setProperties(description);
    auto attributes = description.getAttributes();
    const auto own = port->getAttributes();
    // insert keeps keys already present, so the description's value stays for an attribute set in
    // both: description {a:1} and port {a:2, b:3} give {a:1, b:3}.
    attributes.insert(own.begin(), own.end());  // the description's win
    port->setAttributes(attributes);
    return port;
}

unsigned int AccessPortHolder::insertPort(const connector::Connector::Ptr& port, bool enumerated)
{
    // The id comes from a counter raised on every insert, so a removed port's id is not given to
    // the next port. Callers hold the mutex.
    const unsigned int id = ++_lastId;
    port->setProperty(keys::PortId, static_cast<int>(id));
    // The connections are stored in the item and cut in its destructor, so the captured this and
    // id are not used after the item is gone.
    auto eventConnection = port->getEventSignal().connect([this, id](unsigned long event) {
        _eventSignal(static_cast<std::uint32_t>(event), id);
    });
    port->setNotificationsEnabled(true);
    port->setKeepNotificationsAfterClose(true);
    auto packetConnection = port->getPacketSignal().connect([this, id](connector::PacketPtr packet, int direction) {
        // Every packet relayed through the holder carries the port's id in its metadata before the
        // holder's listeners see it.
        if (packet)
            packet->setMetadataProperty(keys::PortId, static_cast<int>(id));
        _packetSignal(id, std::move(packet), direction);
    });
    _items.emplace(std::piecewise_construct, std::forward_as_tuple(id),
                   std::forward_as_tuple(port, enumerated, eventConnection, packetConnection));
    return id;
}

unsigned int AccessPortHolder::addUserPort(const std::function<connector::Connector::Ptr()>& make)
{
    unsigned int id = 0;
    {
        Lock lock(_mutex);
        // make runs with the mutex held; if it throws, the map is unchanged and no event is
        // emitted.
        id = insertPort(make(), false);
    }
    // Emitted after the lock is released, with the new id.
    _eventSignal(PortAddedEvent, id);
    return id;
}

void AccessPortHolder::setEnumeratedPorts(const std::vector<utility::PropertyCollection>& descriptions)
{
    Lock lock(_mutex);
    std::vector<connector::Connector::Ptr> ports;
    // A description that fails to create a port is logged and skipped; the others still go in.
    for (const auto& description : descriptions)
        logFailure("setEnumeratedPorts", [&] { ports.push_back(createPortFrom(description)); });

    std::vector<std::pair<std::pair<std::string, std::string>, connector::Connector::Ptr>> sorted;
    for (auto& port : ports)
        sorted.push_back({{port->getPortType(), port->getDescription()}, port});
    // Stable sort by port type, then by description, so entries that are equal on both keep their
    // given order. Ids are then handed out in this sorted order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });

    // The old enumerated ports are erased, and so closed, only after the new ones were built. User
    // ports are untouched, and no added or removed event is emitted here.
    eraseItems(true, false);
    for (const auto& entry : sorted)
        insertPort(entry.second, true);
}

std::vector<connector::Connector::Ptr> AccessPortHolder::getEnumeratedPorts()
{
    return portsWhere(true, false);
}

unsigned int AccessPortHolder::addPort(connector::Connector::Ptr port)
{
    return addUserPort([&] { return port; });
}

unsigned int AccessPortHolder::addPort(const utility::PropertyCollection& description)
{
    return addUserPort([&] { return createPortFrom(description); });
}

unsigned int AccessPortHolder::addPort(const std::string& portType)
{
    return addUserPort([&] { return createPort(portType); });
}

std::vector<connector::Connector::Ptr> AccessPortHolder::getUserPorts()
{
    return portsWhere(false, true);
}

std::vector<connector::Connector::Ptr> AccessPortHolder::getPorts()
{
    return portsWhere(true, true);
}

std::vector<connector::Connector::Ptr> AccessPortHolder::portsWhere(bool enumerated, bool user)
{
    Lock lock(_mutex);
    std::vector<connector::Connector::Ptr> ports;
    for (const auto& [id, entry] : _items) {
        // An enumerated item is taken when enumerated is set and a user item when user is set;
        // setting both gives every port.
        if (entry.enumerated ? enumerated : user)
            ports.push_back(entry.port);
    }
    return ports;
}

AccessPortHolder::HolderItem& AccessPortHolder::item(std::uint32_t id)
{
    const auto found = _items.find(id);
    // Callers hold the mutex. An unknown id throws, which makes isEnumeratedPort, isUserPort,
    // openPort and isPortOpen throw too.
    if (found == _items.end())
        throw Poco::Exception(UnknownPortText);
    return found->second;
}

connector::Connector::Ptr AccessPortHolder::getPort(std::uint32_t id, bool throwIfMissing)
{
    Lock lock(_mutex);
    const auto found = _items.find(id);
    if (found != _items.end())
        return found->second.port;
    if (throwIfMissing)
        throw Poco::Exception(UnknownPortText);
    return {};
}

bool AccessPortHolder::hasPort(std::uint32_t id)
{
    Lock lock(_mutex);
    return _items.count(id) != 0;
}

bool AccessPortHolder::isEnumeratedPort(std::uint32_t id)
{
    Lock lock(_mutex);
    return item(id).enumerated;
}

bool AccessPortHolder::isUserPort(std::uint32_t id)
{
    return !isEnumeratedPort(id);
}

bool AccessPortHolder::removePort(std::uint32_t id)
{
    bool removed = false;
    {
        Lock lock(_mutex);
        // Erasing destroys the item under the lock, which closes the port.
        removed = _items.erase(id) != 0;
    }
    // The removed event always carries id 0 rather than the removed port's id, and it is skipped
    // when nothing was removed.
    emitRemoved(removed);
    return removed;
}

bool AccessPortHolder::removeEnumeratedPorts()
{
    return eraseAndReport(true, false);
}

bool AccessPortHolder::removeUserPorts()
{
    return eraseAndReport(false, true);
}

bool AccessPortHolder::removePorts()
{
    return eraseAndReport(true, true);
}

bool AccessPortHolder::eraseAndReport(bool enumerated, bool user)
{
    bool removed = false;
    {
        Lock lock(_mutex);
        removed = eraseItems(enumerated, user);
    }
    emitRemoved(removed);
    return removed;
}

bool AccessPortHolder::eraseItems(bool enumerated, bool user)
{
    bool erased = false;
    for (auto entry = _items.begin(); entry != _items.end();) {
        if (entry->second.enumerated ? enumerated : user) {
            entry = _items.erase(entry);
            erased = true;
        } else {
            ++entry;
        }
    }
    return erased;
}

void AccessPortHolder::emitRemoved(bool removed)
{
    if (removed)
        _eventSignal(PortRemovedEvent, 0);
}

void AccessPortHolder::openPort(std::uint32_t id)
{
    Lock lock(_mutex);
    auto& port = *item(id).port;
    // The batch is held on the port for the whole call to open, including when open throws.
    connector::PropertyChangeBatch batch(port);
    port.open();
}

bool AccessPortHolder::isPortOpen(std::uint32_t id)
{
    Lock lock(_mutex);
    return item(id).port->isOpen();
}

void AccessPortHolder::closePorts()
{
    Lock lock(_mutex);
    closeAllLogged();
}

bool AccessPortHolder::closePort(std::uint32_t id)
{
    Lock lock(_mutex);
    const auto found = _items.find(id);
    if (found == _items.end())
        return false;
    // An existing id gives true even when its port was already closed; only an unknown id gives
    // false.
    if (found->second.port->isOpen())
        found->second.port->close();
    return true;
}

void AccessPortHolder::closeAndRemovePorts()
{
    Lock lock(_mutex);
    closeAllLogged();
    // Clearing destroys the items, and the destructor of any item whose close failed above tries
    // to close its port again.
    _items.clear();
}

void AccessPortHolder::closeAllLogged()
{
    for (auto& [id, entry] : _items) {
        // Each port's close is wrapped on its own, so one failure is logged and the remaining
        // ports are still closed.
        logFailure("Error in close ports", [&entry = entry] {
            if (entry.port->isOpen())
                entry.port->close();
        });
    }
}

AccessPortHolder::EventSignal& AccessPortHolder::getEventSignal()
{
    Lock lock(_mutex);
    return _eventSignal;
}

AccessPortHolder::PacketSignal& AccessPortHolder::getPacketSignal()
{
    Lock lock(_mutex);
    return _packetSignal;
}

}  // namespace vormek::access
