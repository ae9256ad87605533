#include "access/ip/routing/KnxNetIpRoutingChannel.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/ip/details/TelegramRedaction.h"

#include <Poco/Logger.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/SocketAddress.h>
#include <fmt/format.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vormek::access {

namespace {

constexpr unsigned short RoutingSystemBroadcast = 0x0533;
// How long one receive cycle reads and waits for datagrams.
constexpr std::chrono::milliseconds ReceivePeriod{100};

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.RoutingPort");
    return instance;
}

// The channel whose delivery worker the thread is (each channel's worker has a thread of its own).
thread_local KnxNetIpRoutingChannel* deliveringChannel = nullptr;

}  // namespace

KnxNetIpRoutingChannel::DeliveryPause::DeliveryPause()
    : _channel(deliveringChannel)
{
    if (_channel)
        _channel->pauseDelivery(true);
}

KnxNetIpRoutingChannel::DeliveryPause::~DeliveryPause()
{
    if (_channel)
        _channel->pauseDelivery(false);
}

KnxNetIpRoutingChannel::KnxNetIpRoutingChannel(std::string multicastAddress, std::string interfaceAddress,
                                               unsigned int timeToLive)
    : _multicastAddress(std::move(multicastAddress))
    , _interfaceAddress(std::move(interfaceAddress))
    , _timeToLive(timeToLive)
    , _oversized(logger(), fmt::format("Received datagrams longer than a KNXnet/IP routing frame ({} bytes)",
                                       MaxDatagramSize))
    , _relay([this](std::vector<unsigned char> datagram) { deliver(std::move(datagram)); },
             [this](std::uint64_t send) {
                 deliveringChannel = this;
                 echoReached(send);
             },
             logger())
{
    // The delivery worker is the one hand-over to another thread: listeners run on it.
    setNotificationHandler(std::make_unique<connector::ConnectorNotificationHandler>(*this));
}

KnxNetIpRoutingChannel::~KnxNetIpRoutingChannel()
{
    try {
        close();
    } catch (...) {
        // Nothing is left to report a failed close to.
    }
    // A receive cycle still under way uses the socket and the batch: it must have ended first.
    stopRxAndWait();
    _relay.stop();
    closeSocket();
}

void KnxNetIpRoutingChannel::openImpl()
{
    stopRx();
    _relay.stop();
    closeSocket();
    {
        std::lock_guard<std::mutex> guard(_echoLock);
        _closing = false;
    }
    try {
        const Poco::Net::IPAddress interfaceAddress(_interfaceAddress);
        const Poco::Net::NetworkInterface interface = Poco::Net::NetworkInterface::forAddress(interfaceAddress);
        _interfaceIp = static_cast<const in_addr*>(interfaceAddress.addr())->s_addr;
        _socket = Poco::Net::MulticastSocket();
        // Bound to the group, not to the wildcard: the kernel hands this socket only datagrams sent
        // to the group, while the unicast datagrams of a KNXnet/IP server on the same host and port
        // stay that server's. A socket bound to a group still sends, from the multicast interface's
        // address and the routing port. Address reuse only: with port reuse the kernel hands each
        // datagram to one socket of the port, whatever group it joined.
        _socket.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(_multicastAddress), RoutingPort), true, false);
        _socketOpen = true;
        // Only the datagrams of the groups this socket joined, not those of every group on the port.
        _socket.impl()->setOption(IPPROTO_IP, IP_MULTICAST_ALL, 0);
        enlargeReceiveBuffer();
        _socket.setInterface(interface);
        _socket.setLoopback(true);
        _socket.joinGroup(Poco::Net::IPAddress(_multicastAddress), interface);
        _socket.setTimeToLive(static_cast<unsigned>(_timeToLive));
        _relay.start();
        startRx(0);
    } catch (...) {
        stopRx();
        _relay.stop();
        closeSocket();
        throw;
    }
}

void KnxNetIpRoutingChannel::enlargeReceiveBuffer()
{
    // The forced size needs CAP_NET_ADMIN; without it the plain option gives what the system allows.
    const int fd = _socket.impl()->sockfd();
    const int size = ReceiveBufferBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0 &&
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 && logger().warning())
        logger().warning(fmt::format("Receive buffer of {} bytes refused: {}", size, std::strerror(errno)));
}

void KnxNetIpRoutingChannel::closeImpl()
{
    {
        std::lock_guard<std::mutex> guard(_echoLock);
        _closing = true;
    }
    _echoChanged.notify_all();
    {
        // The send whose wait just ended has left the socket.
        std::lock_guard<std::mutex> sending(_sendLock);
        stopRx();
        _relay.stop();
        closeSocket();
    }
    QueueConnector::closeImpl();
}

bool KnxNetIpRoutingChannel::isOpenImpl()
{
    return _socketOpen;
}

void KnxNetIpRoutingChannel::closeSocket()
{
    if (!_socketOpen.exchange(false))
        return;
    _socket.close();
}

void KnxNetIpRoutingChannel::txImpl(connector::PacketPtr packet)
{
    const DeliveryPause pause;
    std::lock_guard<std::mutex> sending(_sendLock);
    const std::vector<unsigned char>& bytes = packet->getBuffer();
    {
        std::lock_guard<std::mutex> guard(_echoLock);
        if (_closing || !_socketOpen)
            throw PortOpenException();
        _lastSentFrame = bytes;
        _echo = Echo::Awaited;
        ++_sendNumber;
    }
    std::unique_lock<std::mutex> lock(_echoLock, std::defer_lock);
    try {
        _socket.sendTo(bytes.data(), static_cast<int>(bytes.size()),
                       Poco::Net::SocketAddress(_multicastAddress, RoutingPort));
        lock.lock();
        waitForEcho(lock);
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        _echo = Echo::Idle;
        throw;
    }
    // A send that ends otherwise than confirmed leaves nothing for its echo to do.
    const Echo outcome = std::exchange(_echo, Echo::Idle);
    _lastSentFrame.clear();
    if (outcome == Echo::Confirmed || outcome == Echo::Confirming)
        return;
    if (_closing)
        throw PortOpenException("closed while a send waited for its echo");
    lock.unlock();
    // The sender gets the time-out; the port logs it as its one line.
    if (logger().debug())
        logger().debug(fmt::format("failed tx: {}", redactedKnxNetIpHex(bytes)));
    throw LDataConfirmTimeoutException();
}

void KnxNetIpRoutingChannel::waitForEcho(std::unique_lock<std::mutex>& lock)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_echoTimeoutMs);
    for (;;) {
        if (_echo == Echo::Confirmed)
            return;
        if (_echo == Echo::Confirming) {
            // Its confirmation is being handed up: the send has succeeded. Only when that happens on
            // a delivery worker that now waits to send itself does this send end before it is over.
            if (_deliveryPauses > 0)
                return;
            _echoChanged.wait(lock);
            continue;
        }
        if (_closing || std::chrono::steady_clock::now() >= deadline)
            return;
        if (_echo == Echo::Taken && _deliveryPauses > 0) {
            const std::uint64_t send = _sendNumber;
            lock.unlock();
            echoReached(send);
            lock.lock();
            continue;
        }
        _echoChanged.wait_until(lock, deadline);
    }
}

bool KnxNetIpRoutingChannel::takeEcho(const unsigned char* data, std::size_t size, std::uint32_t sender)
{
    {
        std::lock_guard<std::mutex> guard(_echoLock);
        if (_echo != Echo::Awaited || sender != _interfaceIp || size != _lastSentFrame.size() ||
            !std::equal(data, data + size, _lastSentFrame.begin()))
            return false;
        _echo = Echo::Taken;
        _lastSentFrame.clear();
        _relay.addMark(_sendNumber);
    }
    // A sender whose delivery worker pauses confirms the echo itself.
    _echoChanged.notify_all();
    return true;
}

void KnxNetIpRoutingChannel::echoReached(std::uint64_t send)
{
    {
        std::lock_guard<std::mutex> guard(_echoLock);
        if (_echo != Echo::Taken || send != _sendNumber)
            return;
        _echo = Echo::Confirming;
    }
    try {
        if (_echoListener)
            _echoListener();
    } catch (const Poco::Exception& e) {
        logger().error(fmt::format("Error in the echo listener, {}", e.displayText()));
    } catch (...) {
        logger().error("Error in the echo listener, (Unknown Exception)");
    }
    {
        std::lock_guard<std::mutex> guard(_echoLock);
        // A listener that sent meanwhile has ended this send already.
        if (send == _sendNumber && _echo == Echo::Confirming)
            _echo = Echo::Confirmed;
    }
    _echoChanged.notify_all();
}

void KnxNetIpRoutingChannel::pauseDelivery(bool pause)
{
    {
        std::lock_guard<std::mutex> guard(_echoLock);
        _deliveryPauses += pause ? 1 : -1;
    }
    _echoChanged.notify_all();
}

void KnxNetIpRoutingChannel::rxImpl()
{
    try {
        // Reads on for one poll period instead of returning after each batch: the worker loop gives
        // the processor away between two calls, which on a busy machine leaves the socket unread
        // for whole time slices. A stop request is seen after the period at the latest.
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + ReceivePeriod;
        for (;;) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (rest.count() <= 0 || !waitUntilReadable(rest))
                return;
            const std::size_t count = _batch.receive(_socket.impl()->sockfd());
            for (std::size_t i = 0; i < count; ++i)
                onDatagram(i);
            _relay.flush();
        }
    } catch (const Poco::Exception& e) {
        logger().information(fmt::format("Error in rxImpl, {}", e.displayText()));
        notifyEvent(TerminatedEvent);
        throw;
    }
}

bool KnxNetIpRoutingChannel::waitUntilReadable(std::chrono::milliseconds timeout)
{
    pollfd socket{_socket.impl()->sockfd(), POLLIN, 0};
    const int ready = ::poll(&socket, 1, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR)
        throw Poco::Net::NetException(std::strerror(errno), errno);
    return ready > 0;
}

void KnxNetIpRoutingChannel::onDatagram(std::size_t i)
{
    const unsigned char* data = _batch.data(i);
    const std::size_t size = _batch.size(i);
    // Empty datagrams mean nothing; longer ones are no routing frame.
    if (_batch.isOversized(i)) {
        _oversized.count();
        return;
    }
    if (size == 0 || takeEcho(data, size, _batch.senderAddress(i)))
        return;
    if (_systemBroadcastOnly && (size < 4 || ((data[2] << 8) | data[3]) != RoutingSystemBroadcast))
        return;
    _relay.add(data, size);
}

void KnxNetIpRoutingChannel::deliver(std::vector<unsigned char> datagram)
{
    deliveringChannel = this;
    if (logger().debug())
        logger().information(fmt::format("KNXNet/IP rx: {}", redactedKnxNetIpHex(datagram)));
    notifyRx(std::make_shared<KnxNetIpPacket>(datagram));
}

}  // namespace vormek::access
