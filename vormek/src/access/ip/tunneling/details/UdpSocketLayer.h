// UdpSocketLayer: the KNXnet/IP socket layer over UDP. It binds to the local interface on a free
// port and exchanges single datagrams with the server's control endpoint; datagrams from any
// other endpoint are dropped. A datagram is read whole up to the longest frame of a connection
// (LongestConnectionFrame); a longer one is dropped with a warning that says so.
#pragma once

#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

namespace vormek::access {

class UdpSocketLayer : public KnxNetIpSocketLayer
{
public:
    using KnxNetIpSocketLayer::KnxNetIpSocketLayer;
    ~UdpSocketLayer() override;

    unsigned short localPort() override;

protected:
    void openImpl() override;
    void closeImpl() override;
    void writeImpl(const std::vector<unsigned char>& bytes) override;
    bool readImpl(std::vector<connector::PacketPtr>& packets) override;

private:
    Poco::Net::DatagramSocket _socket;
    Poco::Net::SocketAddress _server;
};

}  // namespace vormek::access
