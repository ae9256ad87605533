/*
 * Packs and unpacks the TPCI and APCI bytes, which are stored as they are on the wire. The
 * accessors mask out the bit groups, and APCI bits 9-8 share the TPCI byte's low two bits.
 */
#include "knx/TpciApci.h"

#include "knx/Apci.h"

namespace vormek::knx {

void TpciApci::setDefaults()
{
    _tpci = 0;
    _apci = 0;
}

int TpciApci::read(const Buffer& view)
{
    _tpci = view.getByte(0);
    // A control TPDU has no APCI byte, so the APCI reads as 0 and size() stays 1.
    _apci = isDataTpdu() ? view.getByte(1) : 0;
    return size();
}

int TpciApci::write(const Buffer& view)
{
    view.setByte(0, _tpci);
    if (isDataTpdu())
        view.setByte(1, _apci);
    return size();
}

unsigned short TpciApci::getApci() const
{
    const auto apci = static_cast<unsigned short>(((_tpci & 0x03) << 8) | _apci);
    // Example: TPCI 0x00 with APCI byte 0x85 gives 0x085. If isShortApci holds for that value, the
    // data bits are masked off to give 0x080.
    return isShortApci(apci) ? static_cast<unsigned short>(apci & 0x3C0) : apci;
}

void TpciApci::setApci(unsigned short apci)
{
    _tpci = static_cast<unsigned char>((_tpci & 0xFC) | ((apci >> 8) & 0x03));
    if (isShortApci(apci))
        _apci = static_cast<unsigned char>((_apci & 0x3F) | (apci & 0xC0));
    else
        _apci = static_cast<unsigned char>(apci & 0xFF);
}

void TpciApci::setApciData(unsigned char data)
{
    _apci = static_cast<unsigned char>((_apci & 0xC0) | (data & 0x3F));
}

unsigned char TpciApci::getTpci() const
{
    return isDataTpdu() ? static_cast<unsigned char>(_tpci & 0xFC) : _tpci;
}

void TpciApci::setTpci(unsigned char tpci)
{
    // Bit 7 set marks a control TPDU, whose low bits are its control code, so the whole byte is
    // taken. A data TPCI keeps its APCI bits 9-8.
    if ((tpci & 0x80) != 0)
        _tpci = tpci;
    else
        _tpci = static_cast<unsigned char>((tpci & 0xFC) | (_tpci & 0x03));
}

void TpciApci::setControlFlag(bool control)
{
    _tpci = static_cast<unsigned char>(control ? (_tpci | 0x80) : (_tpci & ~0x80));
}

void TpciApci::setNumbered(bool numbered)
{
    _tpci = static_cast<unsigned char>(numbered ? (_tpci | 0x40) : (_tpci & ~0x40));
}

void TpciApci::setSequenceNumber(unsigned char sequence)
{
    _tpci = static_cast<unsigned char>((_tpci & ~0x3C) | ((sequence & 0x0F) << 2));
}

void TpciApci::setControlCode(unsigned char code)
{
    _tpci = static_cast<unsigned char>((_tpci & ~0x03) | (code & 0x03));
}

}  // namespace vormek::knx
