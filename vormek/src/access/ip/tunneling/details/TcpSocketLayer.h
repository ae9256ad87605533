// TcpSocketLayer: the KNXnet/IP socket layer over TCP. It connects to the server (with a
// time-out), keeps the connection alive at socket level and cuts the byte stream into KNXnet/IP
// frames (findKnxNetIpFrame), keeping what has not fully arrived for the next read. The end of
// the stream and a header that cannot delimit a frame are connection failures.
#pragma once

#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"

#include <Poco/Net/StreamSocket.h>

namespace vormek::access {

class TcpSocketLayer : public KnxNetIpSocketLayer
{
public:
    // Longest wait for the server to accept the connection.
    static constexpr long ConnectTimeoutMs = 3000;

    using KnxNetIpSocketLayer::KnxNetIpSocketLayer;
    ~TcpSocketLayer() override;

    unsigned short localPort() override;

    // Stream bytes read but not yet taken as a frame.
    std::vector<unsigned char> getPendingBytes();

protected:
    void openImpl() override;
    void closeImpl() override;
    void writeImpl(const std::vector<unsigned char>& bytes) override;
    bool readImpl(std::vector<connector::PacketPtr>& packets) override;

private:
    Poco::Net::StreamSocket _socket;
    unsigned char _buffer[ReceiveBufferSize] = {};
    std::vector<unsigned char> _pending;
};

}  // namespace vormek::access
