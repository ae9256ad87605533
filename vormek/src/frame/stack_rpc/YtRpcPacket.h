// The packet of the stack RPC protocol (the remote procedure calls of a KNX stack), for display:
// a 12-byte header that starts with the packet id "YtRc", then a body whose layout depends on the
// service. The telegram description takes bytes for such a packet when a YtRpcPacket can be built
// over them and checkPacket answers 0, and describes them with toProperties. Nothing builds or
// sends these packets. A plain value over bytes that the caller keeps alive; one thread at a time.
//
//   0  packet id "YtRc" (4)   4  version 0x0100 (2)   6  service 1-6 (2)   8  status (2)
//   10 body length (2)        12 body, to the end of the bytes
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::stack_rpc {

class YtRpcPacket : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 12;
    // "YtRc" read as one big-endian number.
    static constexpr unsigned int PacketId = 0x59745263;
    static constexpr unsigned short Version = 0x0100;

    // view true: a view of the caller's bytes; false: an owned copy. BufferTooSmallException
    // (0x7002) below 12 bytes.
    YtRpcPacket(unsigned char* data, std::size_t length, bool view);

    unsigned int getPacketId() const;
    unsigned short getVersion() const;
    unsigned short getService() const;
    unsigned short getStatus() const;
    unsigned short getBodyLength() const;
    // A view of the bytes from offset 12, whatever the body length says.
    Buffer getBody() const;

    // The header defaults "YtRc", version 0x0100, service, status and body length 0; the body stays.
    void init() override;
    // "packet_id", "version", "service", "status", "body_length", "body".
    void toProperties(utility::PropertyCollection& target) const override;
};

// Result codes of checkPacket.
enum PacketCheck : int {
    PacketValid = 0,
    PacketCheckFailed = 1,        // an exception was raised while testing
    PacketIdMismatch = 2,
    PacketVersionMismatch = 3,
    PacketServiceUnknown = 4,
    PacketTooShort = 5,           // under 12 bytes, or the body length runs past the bytes
    PacketBodyLengthRefused = 6,  // a body length the service does not allow
};

// 0 for a valid packet, else the first failing test's code; never throws.
int checkPacket(const YtRpcPacket& packet);

}  // namespace vormek::frame::stack_rpc
