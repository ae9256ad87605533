#include "access/ip/details/KnxNetIpDatagram.h"

namespace vormek::access {

KnxNetIpDatagram receiveKnxNetIpDatagram(Poco::Net::DatagramSocket& socket, std::size_t longest)
{
    KnxNetIpDatagram datagram;
    // One byte more than the longest frame, so that a longer datagram shows by its length instead
    // of arriving cut to the buffer.
    datagram.bytes.resize(longest + 1);
    const int received =
        socket.receiveFrom(datagram.bytes.data(), static_cast<int>(datagram.bytes.size()), datagram.sender);
    const std::size_t length = received > 0 ? static_cast<std::size_t>(received) : 0;
    datagram.tooLong = length > longest;
    datagram.bytes.resize(datagram.tooLong ? 0 : length);
    return datagram;
}

}  // namespace vormek::access
