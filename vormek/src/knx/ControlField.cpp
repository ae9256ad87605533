/*
 * Packs and unpacks the one-byte control fields bit by bit. read takes byte 0 of the view through
 * setRaw, write puts getRaw there, and both report the single byte that size gives. The EMI length
 * setter checks the value against its four-bit nibble before storing it.
 */
#include "knx/ControlField.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

namespace vormek::knx {

void ControlField::setDefaults()
{
    // Example: these defaults encode as 0x80 | 0x20 | 0x10 | 0x0C = 0xBC.
    _frameType = 1;
    _repeat = 1;
    _broadcast = 1;
    _priority = 3;
    _ackRequest = 0;
    _confirm = 0;
}

void ControlField::setRaw(unsigned char byte)
{
    // Bit 6 is not read, so setRaw(0xFC) and setRaw(0xBC) leave the same six values.
    _frameType = (byte >> 7) & 1;
    _repeat = (byte >> 5) & 1;
    _broadcast = (byte >> 4) & 1;
    _priority = (byte >> 2) & 3;
    _ackRequest = (byte >> 1) & 1;
    _confirm = byte & 1;
}

unsigned char ControlField::getRaw() const
{
    // Each value is masked to its width first, so setPriority(7) is written as priority 3 and does
    // not spill into the broadcast bit.
    return static_cast<unsigned char>(((_frameType & 1) << 7) | ((_repeat & 1) << 5) | ((_broadcast & 1) << 4)
                                      | ((_priority & 3) << 2) | ((_ackRequest & 1) << 1) | (_confirm & 1));
}

int ControlField::read(const Buffer& view)
{
    setRaw(view.getByte(0));
    return size();
}

int ControlField::write(const Buffer& view)
{
    view.setByte(0, getRaw());
    return size();
}

void ExtendedControlField::setDefaults()
{
    _addressType = 0;
    _hopCount = 6;
    _lowNibble = 0;
}

void ExtendedControlField::setRaw(unsigned char byte)
{
    _addressType = (byte >> 7) & 1;
    // Example: 0xE5 gives address type 1, hop count (0xE5 >> 4) & 7 = 6 and low nibble 5.
    _hopCount = (byte >> 4) & 7;
    _lowNibble = byte & 0x0F;
}

unsigned char ExtendedControlField::getRaw() const
{
    return static_cast<unsigned char>(((_addressType & 1) << 7) | ((_hopCount & 7) << 4) | (_lowNibble & 0x0F));
}

int ExtendedControlField::read(const Buffer& view)
{
    setRaw(view.getByte(0));
    return size();
}

int ExtendedControlField::write(const Buffer& view)
{
    view.setByte(0, getRaw());
    return size();
}

namespace emi1 {

void AtNpciLength::setLength(unsigned int length)
{
    // 15 is the largest length accepted; 16 throws before the nibble is touched, so the old length
    // stays.
    if (length > 0x0F)
        throw Poco::RangeException(fmt::format("NPDU length {} does not fit the 4-bit EMI length", length));
    setLowNibble(static_cast<unsigned char>(length));
}

}  // namespace emi1

}  // namespace vormek::knx
