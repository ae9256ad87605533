/*
 * Builds the six data bytes of PEI_Switch.req for link-layer or bus-monitor mode.
 */
#include "knx/emi2/Pei.h"

namespace vormek::knx::emi2 {

PEI_Switch_Req::PEI_Switch_Req()
{
    for (ByteFormatter& byte : _bytes)
        addFormatter(&byte);
}

void PEI_Switch_Req::setLinkLayer()
{
    _bytes[0].setValue(0);
    // Fills bytes 1 to 5 with 0x12, 0x34, 0x56, 0x78 and 0x9A; the next two lines turn the first
    // into 0x18 and the last into 0x0A.
    for (unsigned int i = 0; i < 5; ++i)
        _bytes[1 + i].setValue(static_cast<unsigned char>(((2 * i + 1) << 4) | (2 * i + 2)));
    _bytes[1].setValue(static_cast<unsigned char>((_bytes[1].getValue() & 0xF0) | 0x08));
    _bytes[5].setValue(static_cast<unsigned char>(_bytes[5].getValue() & 0x0F));
}

void PEI_Switch_Req::setBusmonitor()
{
    setLinkLayer();
    // Only byte 0 differs from the link-layer request.
    _bytes[0].setValue(0x80);
}

}  // namespace vormek::knx::emi2
