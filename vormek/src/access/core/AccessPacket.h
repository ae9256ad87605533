// The access packets: the packet classes that travel between an access port and everything
// above and below it.
//
//   AccessPacket      common base; describes its bytes for display by its protocol name
//   +- KnxPacket      one KNX telegram in the interface's format (protocol name "knx")
//   +- TransportPacket one frame of the transport below a port (KNXnet/IP frame, USB HID report)
//      +- KnxNetIpPacket one whole KNXnet/IP frame (protocol name "KNXnet/IP")
//
// They add no data to the connector packet, only a class identity that receivers test with
// toKnxPacket / toTransportPacket, and a protocol name. Packets are made with std::make_shared and
// shared read-only between the port's listeners, receive queues and stack.
#pragma once

#include "connector/Packet.h"
#include "utility/Timeout.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vormek::knx {
class AbstractFormatter;
}

namespace vormek::access {

// The protocol names the packets carry (and by which their bytes are described).
inline const std::string KnxProtocolName = "knx";
inline const std::string KnxNetIpProtocolName = "KNXnet/IP";

class AccessPacket : public connector::Packet
{
public:
    // Describes a frame's bytes under a protocol name into a collection; may throw on bad data.
    using FrameDescriber = void (*)(utility::PropertyCollection&, const unsigned char*, std::size_t,
                                    const std::string&);

    AccessPacket() = default;
    explicit AccessPacket(std::size_t length);
    explicit AccessPacket(const std::vector<unsigned char>& bytes);

    // "frame.data" and "frame.size", then, for a non-empty packet, the description of its bytes
    // by the installed frame describer under the packet's protocol name. Nothing of the second
    // step ever escapes: a malformed frame, an unknown protocol or a packet built without
    // metadata leave just the first two keys.
    void toProperties(utility::PropertyCollection& target) const override;

    // Process-wide: replaces the frame describer, which is the telegram description
    // (vormek::frame::toProperties) from the start; nullptr puts it back. Every describe reads the
    // describer with one atomic load: no lock and no copy on the way of each packet.
    static void setFrameDescriber(FrameDescriber describer);
};

class KnxPacket : public AccessPacket
{
public:
    using Ptr = std::shared_ptr<KnxPacket>;

    // 128 zero bytes.
    KnxPacket();
    // length zero bytes, to be filled in place through getBuffer.
    explicit KnxPacket(std::size_t length);
    explicit KnxPacket(const std::vector<unsigned char>& bytes);
    // Exactly the bytes the telegram encodes itself into.
    explicit KnxPacket(knx::AbstractFormatter& telegram);
};

class TransportPacket : public AccessPacket
{
public:
    using Ptr = std::shared_ptr<TransportPacket>;

    TransportPacket() = default;
    explicit TransportPacket(const std::vector<unsigned char>& bytes);
};

class KnxNetIpPacket : public TransportPacket
{
public:
    using Ptr = std::shared_ptr<KnxNetIpPacket>;

    explicit KnxNetIpPacket(const std::vector<unsigned char>& bytes);
};

// The same object when the packet is of the class; otherwise an empty pointer, or, when asked
// to throw, Poco::Exception "Packet conversion failed" (code 0). An empty input counts as failure.
KnxPacket::Ptr toKnxPacket(const connector::PacketPtr& packet, bool throwOnFailure);
TransportPacket::Ptr toTransportPacket(const connector::PacketPtr& packet, bool throwOnFailure);
KnxNetIpPacket::Ptr toKnxNetIpPacket(const connector::PacketPtr& packet, bool throwOnFailure);

// Calls receiver.receive(timeoutMs) (an empty pointer when nothing suitable came) until it
// returns a KnxPacket, giving each call the whole time-out; Poco::TimeoutException when the
// time-out expires without one. Exceptions of the receiver pass through.
template <typename Receiver>
KnxPacket::Ptr waitForMatchingKnxPacket(Receiver& receiver, unsigned int timeoutMs)
{
    const utility::Timeout timeout(static_cast<int>(timeoutMs));
    while (!timeout.isExpired()) {
        if (KnxPacket::Ptr packet = toKnxPacket(receiver.receive(timeoutMs), false))
            return packet;
    }
    throw Poco::TimeoutException();
}

}  // namespace vormek::access
