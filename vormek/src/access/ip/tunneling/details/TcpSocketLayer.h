// TcpSocketLayer: the KNXnet/IP socket layer over TCP. It connects to the server (with a
// time-out), keeps the connection alive at socket level and cuts the byte stream into KNXnet/IP
// frames (takeKnxNetIpFrames), keeping what has not fully arrived for the next read. The server's
// end of the stream is the end of the connection (hasEnded); a stream found corrupt ends it with
// CorruptStreamException, thrown by the read that finds it or, when that read also completed
// frames before the corrupt part, by the next one, so that those frames are handed on first.
#pragma once

#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"

#include <Poco/Net/StreamSocket.h>

namespace vormek::access {

class TcpSocketLayer : public KnxNetIpSocketLayer
{
public:
    // Longest wait for the server to accept the connection.
    static constexpr long ConnectTimeoutMs = 3000;
    // Largest number of bytes one read takes; a longer frame is put together over several reads.
    static constexpr std::size_t ReceiveBufferSize = 300;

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
    // What makes the stream corrupt, found by a read that handed frames on before it.
    std::string _corruption;
};

}  // namespace vormek::access
