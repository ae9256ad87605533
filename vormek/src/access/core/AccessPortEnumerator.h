// AccessPortEnumerator: finds, for a set of port type keys, every port that can be used right now
// and returns one port description per port found (a property collection with "port.type" and the
// port's settings, from which the port holder creates the port).
//
// Each plain type (USB and any registered kind) lets a throw-away port of the factory enumerate
// itself; the KNXnet/IP types share one device search on every local interface, whose result the
// routing and the tunnelling port enumerators turn into descriptions (routing first). The jobs run
// one after the other on the caller's thread (the port manager uses a pool thread); a failing job
// is logged and skipped. progressSignal reports the percentage on that thread after each job and
// 100 at the end. One thread uses an enumerator at a time. An enumeration that its owner gives up
// (setGiveUp) starts no further job and ends the device search's waits soon, with what was found.
#pragma once

#include "utility/PropertyCollection.h"

#include <boost/signals2/signal.hpp>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vormek::access {

class AccessPortFactory;

class AccessPortEnumerator
{
public:
    using ProgressSignal = boost::signals2::signal<void(unsigned int)>;

    static constexpr unsigned short KnxNetIpPort = 3671;

    // portTypes := every key the factory lists.
    explicit AccessPortEnumerator(AccessPortFactory& factory);
    AccessPortEnumerator();

    // The descriptions of all ports found, in job order. Never throws for a failing type.
    std::vector<utility::PropertyCollection> enumerate();

    const std::set<std::string>& getPortTypes() const { return _portTypes; }
    void setPortTypes(const std::set<std::string>& portTypes) { _portTypes = portTypes; }
    // The UDP port to which the KNXnet/IP search is sent (3671; tests use a server's own port).
    void setSearchPort(unsigned short port) { _searchPort = port; }
    // Asked on the enumerating thread between the jobs and every few milliseconds while the device
    // search waits; once it says true, the enumeration ends as said above. None by default.
    void setGiveUp(std::function<bool()> giveUp) { _giveUp = std::move(giveUp); }

    ProgressSignal& getProgressSignal() { return _progressSignal; }

private:
    void enumeratePlainType(const std::string& typeKey, std::vector<utility::PropertyCollection>& descriptions);
    void enumerateKnxNetIp(const std::vector<std::string>& typeKeys,
                           std::vector<utility::PropertyCollection>& descriptions);
    void reportProgress(unsigned int percent);

    AccessPortFactory& _factory;
    std::set<std::string> _portTypes;
    unsigned short _searchPort = KnxNetIpPort;
    std::function<bool()> _giveUp;
    ProgressSignal _progressSignal;
};

}  // namespace vormek::access
