/*
 * Each of the Capacity slots owns a fixed piece of one shared buffer, one iovec and one sender
 * address. receive rebuilds the headers, and one non-blocking recvmmsg fills as many slots as
 * there are datagrams waiting.
 */
#include "access/ip/routing/DatagramBatch.h"

#include <Poco/Net/NetException.h>

#include <cerrno>
#include <cstring>

namespace vormek::access {

DatagramBatch::DatagramBatch(std::size_t maxDatagramSize)
    // One byte more than the largest datagram taken, so that a longer one shows by its length.
    : _slotSize(maxDatagramSize + 1)
    , _buffers(Capacity * _slotSize)
{
    for (std::size_t i = 0; i < Capacity; ++i) {
        _vectors[i].iov_base = _buffers.data() + i * _slotSize;
        _vectors[i].iov_len = _slotSize;
    }
}

std::size_t DatagramBatch::receive(int socket)
{
    for (std::size_t i = 0; i < Capacity; ++i) {
        msghdr& header = _headers[i].msg_hdr;
        header = msghdr{};
        header.msg_name = &_senders[i];
        // msg_namelen is reset on every call because the kernel overwrites it with the length of
        // the sender address it stored.
        header.msg_namelen = sizeof(sockaddr_in);
        header.msg_iov = &_vectors[i];
        header.msg_iovlen = 1;
        _headers[i].msg_len = 0;
    }
    const int count = ::recvmmsg(socket, _headers.data(), Capacity, MSG_DONTWAIT, nullptr);
    if (count >= 0)
        return static_cast<std::size_t>(count);
    const int error = errno;
    // Nothing waiting and an interrupted call both count as an empty read; any other error throws.
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
        return 0;
    throw Poco::Net::NetException(std::strerror(error), error);
}

const unsigned char* DatagramBatch::data(std::size_t i) const
{
    return _buffers.data() + i * _slotSize;
}

std::size_t DatagramBatch::size(std::size_t i) const
{
    return _headers[i].msg_len;
}

bool DatagramBatch::isOversized(std::size_t i) const
{
    // Example: with maxDatagramSize 255 each slot holds 256 bytes, so a datagram of 256 bytes or
    // more fills the slot and msg_len reaches 256; MSG_TRUNC also marks one that was cut.
    return _headers[i].msg_len >= _slotSize || (_headers[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
}

std::uint32_t DatagramBatch::senderAddress(std::size_t i) const
{
    return _senders[i].sin_addr.s_addr;
}

}  // namespace vormek::access
