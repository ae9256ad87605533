// AccessPortHolder: the registry of the ports the application knows at a time, the ports of the
// last scan (enumerated ports) and the ports the user added (user ports).
//
// It gives every port a small id (1, 2, ...; never reused), creates ports by type key or from a
// port description through the port factory, opens and closes them by id, and repeats the event
// and packet signals of all its ports as two signals of its own that carry the port id; a packet
// also gets "port.id" in its metadata. The holder itself emits 15 (port added, with the new id)
// and 16 (port removed, always with id 0); a scan's replacement of the enumerated ports emits
// neither. Removing a port (or destroying the holder) closes it if open and stops its reports.
//
// Its construction refills the table of known USB interfaces.
//
// Threads: one mutex serialises every public operation, including the opens and closes it runs
// (which may take seconds). Events 15 and 16 are emitted on the caller's thread after the mutex
// is released, so handlers may call back; forwarded port events and packets arrive on each port's
// notification thread without the mutex.
#pragma once

#include "connector/Connector.h"
#include "utility/PropertyCollection.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vormek::access {

class AccessPortHolder
{
public:
    using EventSignal = boost::signals2::signal<void(std::uint32_t event, std::uint32_t portId)>;
    using PacketSignal = boost::signals2::signal<void(std::uint32_t portId, connector::PacketPtr, std::int32_t)>;

    enum HolderEvent : std::uint32_t
    {
        PortAddedEvent = 15,
        PortRemovedEvent = 16,
    };

    // One port in the holder; tears the port down when it goes.
    class HolderItem
    {
    public:
        HolderItem(connector::Connector::Ptr port, bool enumerated, boost::signals2::connection eventConnection,
                   boost::signals2::connection packetConnection);
        HolderItem(const HolderItem&) = delete;
        HolderItem& operator=(const HolderItem&) = delete;
        // Closes the port if open, stops its notifications and disconnects; swallows every error.
        ~HolderItem();

        connector::Connector::Ptr port;
        bool enumerated;
        boost::signals2::connection eventConnection;
        boost::signals2::connection packetConnection;
    };

    AccessPortHolder();
    AccessPortHolder(const AccessPortHolder&) = delete;
    AccessPortHolder& operator=(const AccessPortHolder&) = delete;
    // closeAndRemovePorts.
    virtual ~AccessPortHolder();

    virtual bool isEmpty();
    // Replaces the enumerated ports by ports made from the descriptions, ordered by type and
    // description text; a description that fails is logged and skipped; no event.
    virtual void setEnumeratedPorts(const std::vector<utility::PropertyCollection>& descriptions);
    virtual std::vector<connector::Connector::Ptr> getEnumeratedPorts();
    // The three addPort forms add a user port, return its id and emit (15, id); a failing
    // creation (UnsupportedPortTypeException) adds nothing.
    virtual unsigned int addPort(connector::Connector::Ptr port);
    virtual unsigned int addPort(const utility::PropertyCollection& description);
    virtual unsigned int addPort(const std::string& portType);
    virtual std::vector<connector::Connector::Ptr> getUserPorts();
    virtual std::vector<connector::Connector::Ptr> getPorts();
    // An unknown id: an empty pointer, or Poco::Exception "Unable to get access port" when asked.
    virtual connector::Connector::Ptr getPort(std::uint32_t id, bool throwIfMissing);
    virtual bool hasPort(std::uint32_t id);
    // Unknown ids throw "Unable to get access port".
    virtual bool isEnumeratedPort(std::uint32_t id);
    virtual bool isUserPort(std::uint32_t id);
    // Each returns whether anything was removed and then emits (16, 0) once.
    virtual bool removePort(std::uint32_t id);
    virtual bool removeEnumeratedPorts();
    virtual bool removeUserPorts();
    virtual bool removePorts();
    // Opens the port with its property changes collected into one event 12; errors reach the caller.
    virtual void openPort(std::uint32_t id);
    virtual bool isPortOpen(std::uint32_t id);
    // Closes every open port (errors logged), keeps them all.
    virtual void closePorts();
    // False for an unknown id; errors of the close reach the caller.
    virtual bool closePort(std::uint32_t id);

    // Closes every open port (errors logged) and removes all, without any event.
    void closeAndRemovePorts();

    EventSignal& getEventSignal();
    PacketSignal& getPacketSignal();

private:
    using Lock = std::unique_lock<std::mutex>;

    unsigned int insertPort(const connector::Connector::Ptr& port, bool enumerated);
    // Adds under the mutex, emits (15, id) after it.
    unsigned int addUserPort(const std::function<connector::Connector::Ptr()>& make);
    // Erases the items of the kinds chosen; whether any went.
    bool eraseItems(bool enumerated, bool user);
    bool eraseAndReport(bool enumerated, bool user);
    void emitRemoved(bool removed);
    void closeAllLogged();
    HolderItem& item(std::uint32_t id);
    std::vector<connector::Connector::Ptr> portsWhere(bool enumerated, bool user);

    // A new access port of the type with a fresh notification handler.
    static connector::Connector::Ptr createPort(const std::string& portType);
    static connector::Connector::Ptr createPortFrom(const utility::PropertyCollection& description);

    unsigned int _lastId = 0;
    std::mutex _mutex;
    EventSignal _eventSignal;
    PacketSignal _packetSignal;
    std::map<unsigned int, HolderItem> _items;
};

}  // namespace vormek::access
