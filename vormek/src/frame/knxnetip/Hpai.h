// Host protocol address information: the 8-byte endpoint (host protocol, IPv4 address, port) that
// search and description requests name as the address to answer to, and that responses carry as
// the server's control endpoint.
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knxnetip {

class Hpai : public AbstractProtocolFrame {
public:
    static constexpr std::size_t Size = 8;

    // An owning HPAI 08 00 00 00 00 00 00 00.
    Hpai();
    // BufferTooSmallException below 8 bytes.
    Hpai(unsigned char* data, std::size_t length, bool view);

    unsigned char getStructureLength() const;
    unsigned char getHostProtocolCode() const;
    void setHostProtocolCode(unsigned char code);
    // The IPv4 address, most significant byte first (192.168.1.10 is 0xC0A8010A).
    unsigned int getIpAddress() const;
    void setIpAddress(unsigned int address);
    unsigned short getPort() const;
    void setPort(unsigned short port);

    void toProperties(utility::PropertyCollection& properties) const override;
    void init() override;
};

}  // namespace vormek::frame::knxnetip
