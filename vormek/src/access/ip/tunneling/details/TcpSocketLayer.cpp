/*
 * Carries KNXnet/IP frames over a TCP stream. openImpl connects with a time-out, writeImpl sends
 * raw bytes, and readImpl polls, appends what arrives to _pending and cuts complete frames from
 * it. _pending is changed and copied only under addressLock. Corruption found behind frames that
 * were already cut is stored and thrown by the following read.
 */
#include "access/ip/tunneling/details/TcpSocketLayer.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/ip/tunneling/details/KnxNetIpStreamFraming.h"

#include <Poco/Net/SocketAddress.h>

namespace vormek::access {

TcpSocketLayer::~TcpSocketLayer()
{
    // Any exception from close is swallowed, because an exception leaving a destructor would
    // terminate the program.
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
    // _socket is replaced only after connect succeeded, so a failed connect leaves the member as
    // it was.
    _socket = socket;
    // Leftover bytes and a stored corruption from an earlier connection must not carry into the
    // new stream.
    _pending.clear();
    _corruption.clear();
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
    // Corruption stored by the previous read is thrown here, after that read's frames were handed
    // on.
    if (!_corruption.empty())
        throw CorruptStreamException(_corruption);
    if (hasEnded() || !_socket.poll(Poco::Timespan(PollTimeoutMs * 1000), Poco::Net::Socket::SELECT_READ))
        return false;
    const int length = _socket.receiveBytes(_buffer, static_cast<int>(sizeof(_buffer)));
    // receiveBytes returns 0 once the server has closed the stream; markEnded makes later reads
    // return false without polling.
    if (length < 1) {
        markEnded();
        return false;
    }
    logReceived(_buffer, static_cast<std::size_t>(length));

    std::lock_guard lock(addressLock());
    _pending.insert(_pending.end(), _buffer, _buffer + length);
    StreamFrames taken = takeKnxNetIpFrames(_pending, getSupportedVersions());
    // The exception is thrown at once only when no frame came before the corrupt part. Otherwise
    // the frames go out first.
    if (!taken.corruption.empty() && taken.frames.empty())
        throw CorruptStreamException(taken.corruption);
    for (auto& frame : taken.frames)
        packets.push_back(std::make_shared<KnxNetIpPacket>(frame));
    // An empty corruption also clears any earlier one.
    _corruption = taken.corruption;
    return true;
}

}  // namespace vormek::access
