/*
 * Moves an IPv4 address between four view bytes and the address value, with the most significant
 * byte first.
 */
#include "knx/IpAddressFormatter.h"

namespace vormek::knx {

IpAddressFormatter::IpAddressFormatter()
{
    IpAddressFormatter::setDefaults();
}

void IpAddressFormatter::setDefaults()
{
    _address = Ipv4Address();
}

int IpAddressFormatter::read(const Buffer& view)
{
    // Consumes four bytes, whatever the view holds beyond them.
    _address = Ipv4Address(view.getBytes(0, Size), Size);
    return Size;
}

int IpAddressFormatter::write(const Buffer& view)
{
    const unsigned int value = _address.toUInt32();
    // A value of 0xC0A8010A is written as C0 A8 01 0A.
    const unsigned char bytes[Size] = {static_cast<unsigned char>(value >> 24),
                                       static_cast<unsigned char>(value >> 16),
                                       static_cast<unsigned char>(value >> 8),
                                       static_cast<unsigned char>(value)};
    view.setBytes(0, bytes, Size);
    return Size;
}

}  // namespace vormek::knx
