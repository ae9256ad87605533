#include "access/ip/routing/KnxNetIpRoutingChannel.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/ip/details/TelegramRedaction.h"

#include <Poco/Logger.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>
#include <fmt/format.h>

#include <netinet/in.h>

namespace vormek::access {

namespace {

constexpr unsigned short RoutingSystemBroadcast = 0x0533;
constexpr long ReceivePollUs = 100000;

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.RoutingPort");
    return instance;
}

unsigned short serviceTypeOf(const std::vector<unsigned char>& datagram)
{
    return datagram.size() >= 4 ? static_cast<unsigned short>((datagram[2] << 8) | datagram[3]) : 0;
}

}  // namespace

KnxNetIpRoutingChannel::KnxNetIpRoutingChannel(std::string multicastAddress, std::string interfaceAddress,
                                               unsigned int timeToLive)
    : _multicastAddress(std::move(multicastAddress))
    , _interfaceAddress(std::move(interfaceAddress))
    , _timeToLive(timeToLive)
{}

KnxNetIpRoutingChannel::~KnxNetIpRoutingChannel()
{
    try {
        close();
    } catch (...) {
        // Nothing is left to report a failed close to.
    }
    stopRx();
    closeSocket();
}

void KnxNetIpRoutingChannel::openImpl()
{
    stopRx();
    closeSocket();
    try {
        const Poco::Net::IPAddress interfaceAddress(_interfaceAddress);
        const Poco::Net::NetworkInterface interface = Poco::Net::NetworkInterface::forAddress(interfaceAddress);
        _socket = Poco::Net::MulticastSocket();
        // Address reuse only: with port reuse the kernel hands each datagram to one socket of the
        // port, whatever group it joined.
        _socket.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(), RoutingPort), true, false);
        _socketOpen = true;
        // Only the datagrams of the groups this socket joined, not those of every group on the port.
        _socket.impl()->setOption(IPPROTO_IP, IP_MULTICAST_ALL, 0);
        _socket.setInterface(interface);
        _socket.setLoopback(true);
        _socket.joinGroup(Poco::Net::IPAddress(_multicastAddress), interface);
        _socket.setTimeToLive(static_cast<unsigned>(_timeToLive));
        startRx(0);
    } catch (...) {
        stopRx();
        closeSocket();
        throw;
    }
}

void KnxNetIpRoutingChannel::closeImpl()
{
    stopRx();
    closeSocket();
    QueueConnector::closeImpl();
}

bool KnxNetIpRoutingChannel::isOpenImpl()
{
    return _socketOpen;
}

void KnxNetIpRoutingChannel::closeSocket()
{
    if (!_socketOpen)
        return;
    _socketOpen = false;
    _socket.close();
}

void KnxNetIpRoutingChannel::txImpl(connector::PacketPtr packet)
{
    const std::vector<unsigned char> bytes = packet->getBuffer();
    _echoEvent.reset();
    {
        std::lock_guard<std::mutex> guard(_echoLock);
        _lastSentFrame = bytes;
        _awaitingEcho = true;
    }
    _socket.sendTo(bytes.data(), static_cast<int>(bytes.size()),
                   Poco::Net::SocketAddress(_multicastAddress, RoutingPort));
    if (_echoEvent.tryWait(_echoTimeoutMs))
        return;
    logger().error(fmt::format("failed tx: {}", redactedKnxNetIpHex(bytes)));
    throw LDataConfirmTimeoutException();
}

bool KnxNetIpRoutingChannel::takeEcho(const std::vector<unsigned char>& datagram, const Poco::Net::IPAddress& sender)
{
    std::lock_guard<std::mutex> guard(_echoLock);
    if (!_awaitingEcho || datagram != _lastSentFrame || sender != Poco::Net::IPAddress(_interfaceAddress))
        return false;
    _awaitingEcho = false;
    _lastSentFrame.clear();
    _echoEvent.set();
    return true;
}

void KnxNetIpRoutingChannel::rxImpl()
{
    try {
        if (!_socket.poll(Poco::Timespan(ReceivePollUs), Poco::Net::Socket::SELECT_READ))
            return;
        std::vector<unsigned char> datagram(MaxDatagramSize + 1);
        Poco::Net::SocketAddress sender;
        const int length = _socket.receiveFrom(datagram.data(), static_cast<int>(datagram.size()), sender);
        if (length <= 0 || static_cast<std::size_t>(length) > MaxDatagramSize)
            return;
        datagram.resize(static_cast<std::size_t>(length));
        if (takeEcho(datagram, sender.host()))
            return;
        if (_systemBroadcastOnly && serviceTypeOf(datagram) != RoutingSystemBroadcast)
            return;
        if (logger().debug())
            logger().information(fmt::format("KNXNet/IP rx: {}", redactedKnxNetIpHex(datagram)));
        notifyRx(std::make_shared<KnxNetIpPacket>(datagram));
    } catch (const Poco::TimeoutException&) {
        // Nothing came; the next cycle polls again.
    } catch (const Poco::Exception& e) {
        logger().information(fmt::format("Error in rxImpl, {}", e.displayText()));
        notifyEvent(TerminatedEvent);
        throw;
    }
}

}  // namespace vormek::access
