// KnxNetIpDeviceEnumerator: the KNXnet/IP device search. On every usable local IPv4 interface it
// sends one SEARCH_REQUEST to the system multicast group 224.0.23.12, collects the SEARCH_RESPONSEs
// until 500 ms pass without a valid one (each read whole, however many description blocks it holds;
// a datagram longer than a KNXnet/IP frame can be is dropped with a warning that says so), turns
// each into a KnxNetIpDevice record and completes the
// records of servers with core version 2 or higher by an extended description
// (KnxNetIpDeviceDescriptionReader). The routing and tunnelling port enumerators and the access-port
// enumerator build their port descriptions from the result.
//
// Everything runs and blocks on the caller's thread (at least 500 ms per interface searched), unless
// its owner gives the search up (setGiveUp): it then ends soon with what it collected so far. One
// thread uses an enumerator at a time; several enumerators may run at once, each with its socket.
#pragma once

#include "access/ip/details/KnxNetIpDevice.h"

#include <Poco/Net/MulticastSocket.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Poco::Net {
class NetworkInterface;
}

namespace vormek::access {

class KnxNetIpDeviceEnumerator
{
public:
    static constexpr unsigned short DefaultPort = 3671;
    static constexpr unsigned int DefaultResponseWaitMs = 500;

    // The UDP port to which the requests go (the group's is 3671; a test server may use its own).
    explicit KnxNetIpDeviceEnumerator(unsigned short port = DefaultPort);
    ~KnxNetIpDeviceEnumerator();

    KnxNetIpDeviceEnumerator(const KnxNetIpDeviceEnumerator&) = delete;
    KnxNetIpDeviceEnumerator& operator=(const KnxNetIpDeviceEnumerator&) = delete;

    // Runs a whole search from an empty result; valid until the next search or destruction. An
    // exception of the interface listing passes to the caller; nothing else does.
    const std::vector<KnxNetIpDevice>& search();

    // The record of one datagram received on the interface, or nothing when the datagram is no
    // valid SEARCH_RESPONSE. Never throws for bad bytes.
    static std::optional<KnxNetIpDevice> readSearchResponse(const std::vector<unsigned char>& datagram,
                                                            const knx::Ipv4Address& interfaceAddress);

    // How long the collection waits for a further response (tests shorten it).
    void setResponseWait(unsigned int milliseconds) { _responseWaitMs = milliseconds; }
    // How long each extended description request waits for its answer.
    void setDescriptionResponseTimeout(unsigned int milliseconds) { _descriptionTimeoutMs = milliseconds; }
    // Asked every few milliseconds while the search waits for answers (the responses, the extended
    // descriptions); once it says true, the search searches no further interface and returns what
    // it collected (the records not yet described as the search response left them). Asked on the
    // searching thread. None by default.
    void setGiveUp(std::function<bool()> giveUp) { _giveUp = std::move(giveUp); }

private:
    static Poco::Logger& logger();

    // The interface named by its first address.
    void searchOnInterface(const Poco::Net::NetworkInterface& interface, const std::string& address);
    void sendSearchRequest();
    void receiveSearchResponses();
    // The records from the index on, of servers with core version 2 or higher, by the extended
    // description; a failure is logged and the record keeps its search data.
    void describeExtended(const std::string& interfaceAddress, std::size_t first);
    bool givenUp() const { return _giveUp && _giveUp(); }

    Poco::Net::MulticastSocket _socket;
    bool _bound = false;
    std::vector<KnxNetIpDevice> _devices;
    unsigned short _port;
    unsigned int _responseWaitMs = DefaultResponseWaitMs;
    unsigned int _descriptionTimeoutMs;
    std::function<bool()> _giveUp;
};

}  // namespace vormek::access
