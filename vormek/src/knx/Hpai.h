// Host protocol address information: the 8-byte endpoint block (length, host protocol code, IPv4
// address, port) that the KNXnet/IP connect, connection-state, disconnect and search bodies carry
// for their control, data and discovery endpoints.
#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/IpAddressFormatter.h"
#include "knx/WordFormatter.h"

#include <string>

namespace vormek::knx {

class Hpai : public Formatter
{
public:
    static constexpr unsigned char StructureLength = 8;
    static constexpr unsigned char Udp = 0x01;
    static constexpr unsigned char Tcp = 0x02;

    Hpai();

    // Structure length 8 and host protocol code 1 (UDP); address and port stay.
    void setDefaults() override;

    unsigned char getStructureLength() const { return _structureLength.getValue(); }
    unsigned char getHostProtocolCode() const { return _hostProtocolCode.getValue(); }
    void setHostProtocolCode(unsigned char code) { _hostProtocolCode.setValue(code); }
    const Ipv4Address& getIpAddress() const { return _ipAddress.getValue(); }
    // Dotted-decimal text, assigned to the address value (knx Ipv4Address rules apply).
    void setIpAddress(const std::string& address);
    unsigned short getPort() const { return _port.getValue(); }
    void setPort(unsigned short port) { _port.setValue(port); }

private:
    ByteFormatter _structureLength;
    ByteFormatter _hostProtocolCode;
    IpAddressFormatter _ipAddress;
    WordFormatter _port;
};

}  // namespace vormek::knx
