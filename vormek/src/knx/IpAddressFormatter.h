// Leaf formatter of a 4-byte IPv4 address in network byte order: the address field of an HPAI
// (knx/Hpai.h) and the routing multicast address of the device information block.
#pragma once

#include "access/ip/details/Ipv4Address.h"
#include "knx/AbstractFormatter.h"

namespace vormek::knx {

class IpAddressFormatter : public AbstractFormatter
{
public:
    static constexpr int Size = 4;

    IpAddressFormatter();

    int size() const override { return Size; }
    bool isValid() const override { return true; }
    // 0.0.0.0
    void setDefaults() override;
    int read(const Buffer& view) override;
    int write(const Buffer& view) override;

    const Ipv4Address& getValue() const { return _address; }
    Ipv4Address& getValue() { return _address; }
    void setValue(const Ipv4Address& address) { _address = address; }

private:
    Ipv4Address _address;
};

}  // namespace vormek::knx
