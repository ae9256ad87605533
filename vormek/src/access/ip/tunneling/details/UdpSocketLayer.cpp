#include "access/ip/tunneling/details/UdpSocketLayer.h"

#include "access/core/AccessPacket.h"

#include <Poco/Net/SocketAddress.h>

namespace vormek::access {

namespace {

std::string bindHost(const std::string& localHost)
{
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
    _server = Poco::Net::SocketAddress(getServerHost(), getServerPort());
    Poco::Net::DatagramSocket socket;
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
    Poco::Net::SocketAddress sender;
    const int length = _socket.receiveFrom(_buffer, static_cast<int>(sizeof(_buffer)), sender);
    if (length < 1)
        return false;
    if (sender.host() != _server.host() || sender.port() != _server.port())
        return false;
    logReceived(_buffer, static_cast<std::size_t>(length));
    packets.push_back(std::make_shared<KnxNetIpPacket>(std::vector<unsigned char>(_buffer, _buffer + length)));
    return true;
}

}  // namespace vormek::access
