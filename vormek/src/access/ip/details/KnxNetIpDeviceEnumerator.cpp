/*
 * Runs the KNXnet/IP device search one interface at a time. For each interface a fresh multicast
 * socket, bound to the interface's first address, sends one search request that names that socket
 * as the answer endpoint. It then collects responses until a quiet time passes, and a description
 * reader completes the new records of core-version-2 servers. Records pile up in _devices across
 * interfaces, and a failure on one interface is logged without ending the search. The give-up
 * callback is checked before each interface, in each wait slice and before each extended read.
 */
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"

#include "access/ip/details/KnxNetIpDatagram.h"
#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"
#include "access/ip/details/LocalInterfaces.h"
#include "knx/KnxNetIpFrames.h"

#include <Poco/Logger.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace vormek::access {

namespace {

const std::string SystemMulticastGroup = "224.0.23.12";
constexpr unsigned char MulticastTimeToLive = 16;
constexpr unsigned char CoreFamily = 2;
// How often a search that may be given up looks whether it is.
constexpr long GiveUpLookMs = 20;

// A server qualifies only when it lists the core family with a version above 1; a record without
// the core family is never read further.
bool hasCoreVersion2(const KnxNetIpDevice& device)
{
    return device.supportsServiceFamily(CoreFamily) && device.getServiceFamilyVersion(CoreFamily) > 1;
}

void logSearchFailure(Poco::Logger& logger, const std::string& text)
{
    logger.warning(fmt::format("KNXnet/IP device search failed with error: {}", text));
}

}  // namespace

KnxNetIpDeviceEnumerator::KnxNetIpDeviceEnumerator(unsigned short port)
    : _port(port), _descriptionTimeoutMs(KnxNetIpDeviceDescriptionReader::DefaultResponseTimeoutMs)
{}

KnxNetIpDeviceEnumerator::~KnxNetIpDeviceEnumerator()
{
    if (_bound) {
        try {
            _socket.close();
        } catch (...) {
            // Closing a socket that is going away anyway.
        }
    }
}

Poco::Logger& KnxNetIpDeviceEnumerator::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.KnxNetIpDeviceEnumerator");
    return instance;
}

const std::vector<KnxNetIpDevice>& KnxNetIpDeviceEnumerator::search()
{
    // Clearing first keeps records of a previous search out of the result; the returned reference
    // points into _devices, so the next search changes it.
    _devices.clear();
    for (const auto& interface : upInterfaces()) {
        if (givenUp())
            break;
        const auto address = firstAddress(interface);
        if (address && !address->isLoopback() && interface.supportsIPv4())
            searchOnInterface(interface, address->toString());
    }
    return _devices;
}

void KnxNetIpDeviceEnumerator::searchOnInterface(const Poco::Net::NetworkInterface& interface,
                                                 const std::string& address)
{
    if (logger().information())
        logger().information(fmt::format("Search devices on interface: {} ({})", interface.displayName(), address));
    // Index where this interface's records will start, so describeExtended reads only these and
    // not those of earlier interfaces.
    const std::size_t first = _devices.size();
    try {
        // Each interface gets a fresh socket, since one bound socket cannot be bound again to
        // another local address; the old one is closed first.
        if (_bound)
            _socket.close();
        _socket = Poco::Net::MulticastSocket();
        // Port 0 lets the system pick a free port, which sendSearchRequest reads back to tell the
        // servers where to answer.
        _socket.bind(Poco::Net::SocketAddress(address, 0), false);
        _bound = true;
        _socket.setInterface(interface);
        _socket.setTimeToLive(MulticastTimeToLive);
        sendSearchRequest();
        receiveSearchResponses();
        describeExtended(address, first);
    } catch (const Poco::Exception& e) {
        logSearchFailure(logger(), e.displayText());
    }
}

void KnxNetIpDeviceEnumerator::sendSearchRequest()
{
    // The answer endpoint is the socket's own bound address and system-chosen port, so the
    // responses come back to this socket rather than to the group.
    const Poco::Net::SocketAddress local = _socket.address();
    knx::SearchRequestFrame request;
    request.getBody().getHpai().setIpAddress(local.host().toString());
    request.getBody().getHpai().setPort(local.port());
    std::vector<unsigned char> bytes;
    request.encode(bytes);
    _socket.sendTo(bytes.data(), static_cast<int>(bytes.size()), Poco::Net::SocketAddress(SystemMulticastGroup, _port));
}

void KnxNetIpDeviceEnumerator::receiveSearchResponses()
{
    using Clock = std::chrono::steady_clock;
    const knx::Ipv4Address interfaceAddress(_socket.address().host().toString());
    const auto quietTime = std::chrono::milliseconds(_responseWaitMs);
    // The collection ends once the quiet time has passed since the last valid response (or the
    // request); other datagrams neither extend nor shorten it.
    Clock::time_point end = Clock::now() + quietTime;
    // Example with the 500 ms default: the request at 0 ms sets the end to 500 ms; a valid
    // response at 300 ms moves it to 800 ms, and with nothing valid after that the loop returns at
    // 800 ms.
    for (;;) {
        if (givenUp())
            return;
        auto rest = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now());
        if (rest.count() <= 0)
            return;
        // In slices when the search may be given up, so that it ends soon after it is.
        if (_giveUp)
            rest = std::min<std::chrono::microseconds>(rest, std::chrono::milliseconds(GiveUpLookMs));
        // Poco::Timespan takes microseconds, as rest holds; a poll that sees nothing loops back to
        // check the give-up callback and the end again.
        if (!_socket.poll(Poco::Timespan(rest.count()), Poco::Net::Socket::SELECT_READ))
            continue;
        const KnxNetIpDatagram datagram = receiveKnxNetIpDatagram(_socket, LongestFrame);
        if (datagram.tooLong) {
            logger().warning(fmt::format("Dropped a datagram from {} longer than {} bytes",
                                         datagram.sender.toString(), LongestFrame));
            continue;
        }
        const auto device = readSearchResponse(datagram.bytes, interfaceAddress);
        if (device) {
            // Responses are appended in arrival order with no check for duplicates, so a server
            // that answers twice gives two records.
            _devices.push_back(*device);
            end = Clock::now() + quietTime;
        }
    }
}

std::optional<KnxNetIpDevice> KnxNetIpDeviceEnumerator::readSearchResponse(const std::vector<unsigned char>& datagram,
                                                                           const knx::Ipv4Address& interfaceAddress)
{
    // An empty datagram is refused before decoding; decode exceptions and invalid frames also give
    // nothing, so bad bytes never throw.
    if (datagram.empty())
        return std::nullopt;
    knx::SearchResponseFrame frame;
    try {
        frame.decode(datagram);
        if (!frame.isValid())
            return std::nullopt;
    } catch (const Poco::Exception&) {
        return std::nullopt;
    }
    const auto& body = frame.getBody();
    KnxNetIpDevice device;
    device.setInterfaceAddress(interfaceAddress);
    device.setIpAddress(body.getControlEndpoint().getIpAddress());
    device.setPort(body.getControlEndpoint().getPort());
    device.setDeviceInformation(body.getDeviceInformation());
    device.setServiceFamilies(body.getSupportedServices().getServiceFamilies());
    applyManufacturerDibs(device, body.getDibData(), logger());
    return device;
}

void KnxNetIpDeviceEnumerator::describeExtended(const std::string& interfaceAddress, std::size_t first)
{
    // Bound to the interface's own address, so the extended requests leave and are answered on the
    // interface where the servers were found; it shares the description time-out and the give-up
    // callback.
    KnxNetIpDeviceDescriptionReader reader(interfaceAddress);
    reader.setResponseTimeout(_descriptionTimeoutMs);
    reader.setGiveUp(_giveUp);
    for (std::size_t index = first; index < _devices.size() && !givenUp(); ++index) {
        try {
            // The assignment copies the reader's record, which its next read would overwrite; on
            // an exception the record keeps its search data.
            if (hasCoreVersion2(_devices[index]))
                _devices[index] = reader.readExtendedDescription(_devices[index]);
        } catch (const Poco::Exception& e) {
            // A read that ended because the search was given up is no failure of the search.
            if (!givenUp())
                logSearchFailure(logger(), e.displayText());
        }
    }
}

}  // namespace vormek::access
