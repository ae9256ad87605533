/*
 * Reads stack RPC packets and judges whether bytes form one. The constructor only checks the
 * 12-byte minimum, and the getters read the big-endian header at fixed offsets. checkPacket tests
 * size, id, version and the body length against the bytes, then the per-service body length rule,
 * and returns the first failing code. init writes the header defaults in place.
 */
#include "frame/stack_rpc/YtRpcPacket.h"

#include "frame/OwnBytes.h"

namespace vormek::frame::stack_rpc {

namespace {

const std::string Protocol = "stack_rpc";

constexpr std::size_t PacketIdOffset = 0;
constexpr std::size_t VersionOffset = 4;
constexpr std::size_t ServiceOffset = 6;
constexpr std::size_t StatusOffset = 8;
constexpr std::size_t BodyLengthOffset = 10;
constexpr std::size_t BodyOffset = 12;

// The body lengths each service allows.
int checkBodyLength(unsigned short service, unsigned short bodyLength) {
    // Services 1 and 3 carry no body, 2 either none or exactly 0x2018 bytes, 5 at most one byte,
    // and 4 and 6 any length; any other service number gives PacketServiceUnknown.
    constexpr unsigned short FullBodyLength = 0x2018;
    switch (service) {
    case 1:
    case 3:
        return bodyLength == 0 ? PacketValid : PacketBodyLengthRefused;
    case 2:
        return bodyLength == 0 || bodyLength == FullBodyLength ? PacketValid : PacketBodyLengthRefused;
    case 5:
        return bodyLength <= 1 ? PacketValid : PacketBodyLengthRefused;
    case 4:
    case 6:
        return PacketValid;
    default:
        return PacketServiceUnknown;
    }
}

}  // namespace

YtRpcPacket::YtRpcPacket(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    // Only the size is enforced here; id, version and lengths are left to checkPacket, so a view
    // can be built over any 12 bytes.
    requireSize(minimumSize);
}

unsigned int YtRpcPacket::getPacketId() const {
    return getUInt32(PacketIdOffset);
}

unsigned short YtRpcPacket::getVersion() const {
    return getUInt16(VersionOffset);
}

unsigned short YtRpcPacket::getService() const {
    return getUInt16(ServiceOffset);
}

unsigned short YtRpcPacket::getStatus() const {
    return getUInt16(StatusOffset);
}

unsigned short YtRpcPacket::getBodyLength() const {
    return getUInt16(BodyLengthOffset);
}

Buffer YtRpcPacket::getBody() const {
    return getSubBuffer(BodyOffset);
}

void YtRpcPacket::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    setUInt32(PacketIdOffset, PacketId);
    setUInt16(VersionOffset, Version);
    setUInt16(ServiceOffset, 0);
    setUInt16(StatusOffset, 0);
    setUInt16(BodyLengthOffset, 0);
}

void YtRpcPacket::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, Protocol, "YtRpcPacket");
    describeField(target, "packet_id", [this] { return getPacketId(); });
    describeField(target, "version", [this] { return getVersion(); });
    describeField(target, "service", [this] { return getService(); });
    describeField(target, "status", [this] { return getStatus(); });
    describeField(target, "body_length", [this] { return getBodyLength(); });
    describeField(target, "body", [this] { return getBytes(BodyOffset); });
}

int checkPacket(const YtRpcPacket& packet) {
    try {
        // The size test comes first, so the subtraction in the body length test below cannot wrap.
        if (packet.getSize() < YtRpcPacket::minimumSize)
            return PacketTooShort;
        if (packet.getPacketId() != YtRpcPacket::PacketId)
            return PacketIdMismatch;
        if (packet.getVersion() != YtRpcPacket::Version)
            return PacketVersionMismatch;
        // The body length is compared with the bytes after the header: a 20-byte packet allows up
        // to 8, so 9 gives PacketTooShort.
        if (packet.getBodyLength() > packet.getSize() - BodyOffset)
            return PacketTooShort;
        // The service is judged last, so an unknown service whose body is too long for the bytes
        // reports PacketTooShort, not PacketServiceUnknown.
        return checkBodyLength(packet.getService(), packet.getBodyLength());
    } catch (...) {
        return PacketCheckFailed;
    }
}

}  // namespace vormek::frame::stack_rpc
