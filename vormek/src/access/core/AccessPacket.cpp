/*
 * Defines the packet classes used by access ports and the conversions between them. Each packet
 * keeps its bytes and a protocol name in the connector packet base, and the KNX and KNXnet/IP
 * constructors set that name. toProperties adds the base properties, then asks a process-wide
 * frame describer, held in an atomic function pointer, to describe the bytes under that name. The
 * conversion functions test a shared packet's class by dynamic cast and either return an empty
 * pointer or throw.
 */
#include "access/core/AccessPacket.h"

#include "describe/FrameDescription.h"
#include "knx/AbstractFormatter.h"

#include <atomic>

namespace vormek::access {

namespace {

constexpr std::size_t DefaultKnxPacketSize = 128;

// The telegram description, by which packets describe themselves unless a describer is installed.
void describeByProtocolName(utility::PropertyCollection& target, const unsigned char* data, std::size_t size,
                            const std::string& protocol)
{
    frame::toProperties(target, data, size, protocol);
}

// Starts at the telegram description and is replaced only through setFrameDescriber, which never
// stores nullptr, so the call in toProperties always has a target.
std::atomic<AccessPacket::FrameDescriber> installedDescriber{describeByProtocolName};

}  // namespace

// ---------------------------------------------------------------------------------------------
// AccessPacket

AccessPacket::AccessPacket(std::size_t length)
    : Packet(length)
{
}

AccessPacket::AccessPacket(const std::vector<unsigned char>& bytes)
    : Packet(bytes)
{
}

void AccessPacket::toProperties(utility::PropertyCollection& target) const
{
    Packet::toProperties(target);
    if (_buffer.empty())
        return;
    try {
        // The acquire load pairs with the release store in setFrameDescriber, so a describer
        // installed on another thread is used here once stored. If the describer throws, the base
        // properties already written stay in the collection.
        installedDescriber.load(std::memory_order_acquire)(target, _buffer.data(), _buffer.size(), getProtocol());
    } catch (...) {
        // A frame that cannot be described is shown by its bytes only.
    }
}

void AccessPacket::setFrameDescriber(FrameDescriber describer)
{
    installedDescriber.store(describer ? describer : describeByProtocolName, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// KnxPacket

KnxPacket::KnxPacket()
    : AccessPacket(DefaultKnxPacketSize)
{
    setProtocol(KnxProtocolName);
}

KnxPacket::KnxPacket(std::size_t length)
    : AccessPacket(length)
{
    setProtocol(KnxProtocolName);
}

KnxPacket::KnxPacket(const std::vector<unsigned char>& bytes)
    : AccessPacket(bytes)
{
    setProtocol(KnxProtocolName);
}

KnxPacket::KnxPacket(knx::AbstractFormatter& telegram)
{
    setProtocol(KnxProtocolName);
    std::vector<unsigned char> bytes;
    telegram.encode(bytes);
    // setBuffer replaces the empty buffer of the default base with the encoded bytes, so the
    // packet is exactly as long as the encoding, e.g. 11 bytes for an 11-byte telegram.
    setBuffer(bytes);
}

// ---------------------------------------------------------------------------------------------
// TransportPacket, KnxNetIpPacket

TransportPacket::TransportPacket(const std::vector<unsigned char>& bytes)
    : AccessPacket(bytes)
{
}

KnxNetIpPacket::KnxNetIpPacket(const std::vector<unsigned char>& bytes)
    : TransportPacket(bytes)
{
    setProtocol(KnxNetIpProtocolName);
}

// ---------------------------------------------------------------------------------------------
// Conversions

namespace {

template <typename T>
std::shared_ptr<T> convertPacket(const connector::PacketPtr& packet, bool throwOnFailure)
{
    // dynamic_pointer_cast shares ownership with the input and yields empty for a null input or
    // another class. Since KnxNetIpPacket derives from TransportPacket, toTransportPacket accepts
    // a KnxNetIpPacket, while toKnxNetIpPacket rejects a plain TransportPacket.
    auto converted = std::dynamic_pointer_cast<T>(packet);
    if (!converted && throwOnFailure)
        connector::throwException("Packet conversion failed");
    return converted;
}

}  // namespace

KnxPacket::Ptr toKnxPacket(const connector::PacketPtr& packet, bool throwOnFailure)
{
    return convertPacket<KnxPacket>(packet, throwOnFailure);
}

TransportPacket::Ptr toTransportPacket(const connector::PacketPtr& packet, bool throwOnFailure)
{
    return convertPacket<TransportPacket>(packet, throwOnFailure);
}

KnxNetIpPacket::Ptr toKnxNetIpPacket(const connector::PacketPtr& packet, bool throwOnFailure)
{
    return convertPacket<KnxNetIpPacket>(packet, throwOnFailure);
}

}  // namespace vormek::access
