/*
 * Exchanges KNXnet/IP frames with the server as single UDP datagrams. openImpl fixes the server
 * address and binds a local socket on a port chosen by the system. writeImpl sends every frame to
 * that address. readImpl polls, receives one datagram and hands it on only when it comes from that
 * same host and port and is neither too long nor empty.
 */
#include "access/ip/tunneling/details/UdpSocketLayer.h"

#include "access/core/AccessPacket.h"
#include "access/ip/details/KnxNetIpDatagram.h"

#include <Poco/Net/SocketAddress.h>

namespace vormek::access {

namespace {

std::string bindHost(const std::string& localHost)
{
    // An empty local host binds to all interfaces.
    return localHost.empty() ? std::string("0.0.0.0") : localHost;
}

}  // namespace

UdpSocketLayer::~UdpSocketLayer()
{
    try {
        _socket.close();
    } catch (...) {
    }
}

unsigned short UdpSocketLayer::localPort()
{
    std::lock_guard lock(addressLock());
    return _socket.address().port();
}

void UdpSocketLayer::openImpl()
{
    // _server is set on open and used both as the send target and as the filter in readImpl.
    _server = Poco::Net::SocketAddress(getServerHost(), getServerPort());
    Poco::Net::DatagramSocket socket;
    // Port 0 lets the system choose a free port, and false leaves address reuse off; localPort
    // reports the chosen port.
    socket.bind(Poco::Net::SocketAddress(bindHost(getLocalHost()), 0), false);
    _socket = socket;
}

void UdpSocketLayer::closeImpl()
{
    _socket.close();
}

void UdpSocketLayer::writeImpl(const std::vector<unsigned char>& bytes)
{
    _socket.sendTo(bytes.data(), static_cast<int>(bytes.size()), _server);
}

bool UdpSocketLayer::readImpl(std::vector<connector::PacketPtr>& packets)
{
    if (!_socket.poll(Poco::Timespan(PollTimeoutMs * 1000), Poco::Net::Socket::SELECT_READ))
        return false;
    KnxNetIpDatagram datagram = receiveKnxNetIpDatagram(_socket, LongestConnectionFrame);
    // Host and port must both match. A datagram from any other endpoint is dropped without
    // logging.
    if (datagram.sender.host() != _server.host() || datagram.sender.port() != _server.port())
        return false;
    if (datagram.tooLong) {
        logTooLong(LongestConnectionFrame);
        return false;
    }
    // An empty datagram is dropped here as well.
    if (datagram.bytes.empty())
        return false;
    logReceived(datagram.bytes.data(), datagram.bytes.size());
    packets.push_back(std::make_shared<KnxNetIpPacket>(std::move(datagram.bytes)));
    return true;
}

}  // namespace vormek::access
