// DatagramBatch: reads every datagram waiting on a UDP socket, up to Capacity of them, with one
// recvmmsg call, so that a routing channel's receive worker drains its socket in batches instead
// of one datagram per wake-up. It keeps the buffers, the sender addresses and the lengths of the
// last read for the caller to walk through.
//
// Used by one thread at a time (the channel's receive worker).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vormek::access {

class DatagramBatch
{
public:
    static constexpr std::size_t Capacity = 64;

    // Datagrams longer than maxDatagramSize are reported as oversized, not cut.
    explicit DatagramBatch(std::size_t maxDatagramSize);
    DatagramBatch(const DatagramBatch&) = delete;
    DatagramBatch& operator=(const DatagramBatch&) = delete;

    // Reads what is waiting without blocking and returns the number of datagrams (0 when none).
    // Poco::Net::NetException with the system's reason when the socket reports an error.
    std::size_t receive(int socket);

    // Datagram i of the last receive.
    const unsigned char* data(std::size_t i) const;
    std::size_t size(std::size_t i) const;
    bool isOversized(std::size_t i) const;
    // The sender's IPv4 address in network byte order.
    std::uint32_t senderAddress(std::size_t i) const;

private:
    std::size_t _slotSize;
    std::vector<unsigned char> _buffers;
    std::array<mmsghdr, Capacity> _headers{};
    std::array<iovec, Capacity> _vectors{};
    std::array<sockaddr_in, Capacity> _senders{};
};

}  // namespace vormek::access
