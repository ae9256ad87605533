// The programming-mode bit (bit 0) of a device status byte, read and replaced without touching the
// other seven bits; used where a device's or an interface's programming mode is switched.
#pragma once

namespace vormek::knx {

inline bool getProgrammingModeBit(unsigned char status)
{
    return (status & 0x01) != 0;
}

inline unsigned char setProgrammingModeBit(unsigned char status, bool on)
{
    return static_cast<unsigned char>((status & 0xFE) | (on ? 1 : 0));
}

}  // namespace vormek::knx
