#include "access/ip/tunneling/details/TcpSocketLayer.h"

#include "access/core/AccessPacket.h"
#include "access/ip/tunneling/details/KnxNetIpStreamFraming.h"

#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>

namespace vormek::access {

TcpSocketLayer::~TcpSocketLayer()
{
    try {
        _socket.close();
    } catch (...) {
    }
}

unsigned short TcpSocketLayer::localPort()
{
    std::lock_guard lock(addressLock());
    return _socket.address().port();
}

std::vector<unsigned char> TcpSocketLayer::getPendingBytes()
{
    std::lock_guard lock(addressLock());
    return _pending;
}

void TcpSocketLayer::openImpl()
{
    Poco::Net::StreamSocket socket;
    socket.connect(Poco::Net::SocketAddress(getServerHost(), getServerPort()),
                   Poco::Timespan(ConnectTimeoutMs * 1000));
    socket.setKeepAlive(true);
    _socket = socket;
    _pending.clear();
}

void TcpSocketLayer::closeImpl()
{
    _socket.close();
}

void TcpSocketLayer::writeImpl(const std::vector<unsigned char>& bytes)
{
    _socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
}

bool TcpSocketLayer::readImpl(std::vector<connector::PacketPtr>& packets)
{
    if (!_socket.poll(Poco::Timespan(PollTimeoutMs * 1000), Poco::Net::Socket::SELECT_READ))
        return false;
    const int length = _socket.receiveBytes(_buffer, static_cast<int>(sizeof(_buffer)));
    if (length < 1)
        throw Poco::Net::ConnectionResetException("The KNXnet/IP server closed the stream");
    logReceived(_buffer, static_cast<std::size_t>(length));

    std::lock_guard lock(addressLock());
    _pending.insert(_pending.end(), _buffer, _buffer + length);
    for (auto& frame : takeKnxNetIpFrames(_pending, getSupportedVersions()))
        packets.push_back(std::make_shared<KnxNetIpPacket>(frame));
    return true;
}

}  // namespace vormek::access
