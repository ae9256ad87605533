// The structures of whole KNXnet/IP frames as the display family (ServiceFrame.h) reads them: the
// header, host protocol address information (HPAI), connection request information (CRI) and
// response data (CRD), description information blocks (DIB), the connection header and the CRI of
// a tunnel connection. Each is a view of one structure inside a frame, cut to the length its first
// byte states (the header: 6 bytes); type-specific contents are shown as bytes under "data". These
// are separate from the wire family in frame/knxnetip, which the ports use to build and read frames.
// Plain values over the frame's bytes; one thread at a time.
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::ip {

// 0 header size 6   1 version   2 service type (2)   4 total length (2)
class IPHeader : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 6;
    // BufferTooSmallException (0x7002) below 6 bytes.
    IPHeader(unsigned char* data, std::size_t length, bool view);
    unsigned char getHeaderSize() const;
    unsigned char getVersion() const;
    unsigned short getServiceType() const;
    unsigned short getTotalLength() const;
    // Writes 06 10.
    void init() override;
    // "header_size", "version", "service_type", "total_length".
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0 structure length   1 host protocol code (1 UDP, 2 TCP)   2 address and port, undecoded
class HPAI : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 2;
    HPAI(unsigned char* data, std::size_t length, bool view);
    unsigned char getHostProtocolCode() const;
    // Writes the minimum length 2 into byte 0.
    void init() override;
    // "structure_length", "host_protocol_code", "data".
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0 structure length   1 connection type code (3 device management, 4 tunnel)   2 request data
class CRI : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 2;
    CRI(unsigned char* data, std::size_t length, bool view);
    unsigned char getConnectionTypeCode() const;
    void init() override;
    // "structure_length", "connection_type_code", "data".
    void toProperties(utility::PropertyCollection& target) const override;
};

// The layout of CRI; "data" holds the connection-type specific response data.
class CRD : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 2;
    CRD(unsigned char* data, std::size_t length, bool view);
    void init() override;
    // "structure_length", "connection_type_code", "data".
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0 structure length   1 description type code   2 the block's contents, undecoded
class DIB : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 2;
    DIB(unsigned char* data, std::size_t length, bool view);
    void init() override;
    // "structure_length", "description_type_code", "data".
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0 structure length 4   1 channel id   2 sequence counter   3 status or reserved   4 further bytes
class ConnectionHeader : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 4;
    ConnectionHeader(unsigned char* data, std::size_t length, bool view);
    unsigned char getStructureLength() const;
    // Writes the minimum length 4 into byte 0.
    void init() override;
    // "structure_length", "communication_channel_id", "sequence_counter", "service_type_specific",
    // "data".
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0 structure length 4   1 connection type code 4   2 KNX layer (2 link, 4 raw, 0x80 monitor)
// 3 reserved
class TunnelingCRI : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 4;
    TunnelingCRI(unsigned char* data, std::size_t length, bool view);
    unsigned char getKnxLayer() const;
    void init() override;
    // "structure_length", "connection_type_code", "knx_layer", "reserved".
    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::ip
