// KnxPortHolder: holds the single port of the user interface's single-port manager and repeats
// that port's packet and event signals, with the same signatures, so that the user interface can
// listen to the holder as if it were the port and keep listening when the port is replaced.
//
// holdPort places a port into it (releasing the one held before); releasePort closes and drops the
// held port unless the release guard (set by the user interface, for instance while a device is
// being written) says no. Its construction refills the table of known USB interfaces. The
// destructor only disconnects: it does not close the port. Beside the port it keeps seven lists of
// port descriptions for the user interface, empty at first; the holder itself neither fills nor
// reads them, and their users (the user interface's thread) serialise their own access.
// One mutex guards the held port and the connections; the repeated signals are emitted on the
// port's notification thread.
#pragma once

#include "connector/Connector.h"
#include "utility/PropertyCollection.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vormek::access {

class KnxPortHolder
{
public:
    using PacketSignal = boost::signals2::signal<void(connector::PacketPtr, std::int32_t)>;
    using EventSignal = boost::signals2::signal<void(std::uint32_t)>;
    using ReleaseGuard = std::function<bool()>;
    using PortDescriptions = std::vector<utility::PropertyCollection>;

    static constexpr std::size_t PortDescriptionListCount = 7;

    KnxPortHolder();
    KnxPortHolder(const KnxPortHolder&) = delete;
    KnxPortHolder& operator=(const KnxPortHolder&) = delete;
    virtual ~KnxPortHolder();

    // Holds the port and repeats its signals. Another port held before is released first; when
    // the guard keeps that one, nothing changes and false is returned.
    bool holdPort(connector::Connector::Ptr port);
    // Closes, disconnects and drops the held port; nothing when none is held or the guard says no.
    void releasePort();
    connector::Connector::Ptr getPort();
    void setReleaseGuard(ReleaseGuard guard);

    utility::PropertyCollection& getProperties() { return _properties; }
    // One of the port-description lists; Poco::InvalidArgumentException from
    // PortDescriptionListCount on.
    PortDescriptions& getPortDescriptions(std::size_t list);
    PacketSignal& getPacketSignal() { return _packetSignal; }
    EventSignal& getEventSignal() { return _eventSignal; }

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    utility::PropertyCollection _properties;
    connector::Connector::Ptr _port;
    std::array<PortDescriptions, PortDescriptionListCount> _portDescriptions;
    PacketSignal _packetSignal;
    EventSignal _eventSignal;
    ReleaseGuard _releaseGuard;
    boost::signals2::connection _packetConnection;
    boost::signals2::connection _eventConnection;
    std::recursive_mutex _mutex;
};

}  // namespace vormek::access
