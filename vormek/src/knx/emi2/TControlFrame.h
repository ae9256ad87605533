// EMI2 T_Connect and T_Disconnect of the local transport connection to the interface's own
// management: message code, control byte, source and destination (all 0 as built).
#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/ByteFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/WordFormatter.h"

namespace vormek::knx::emi2 {

class GenericTControlFrame : public BaseTelegramFormatter
{
public:
    GenericTControlFrame()
    {
        addFormatter(&_control);
        addFormatter(&_source);
        addFormatter(&_destination);
    }

    unsigned char getControl() const { return _control.getValue(); }
    unsigned short getSourceAddress() const { return _source.getValue(); }
    unsigned short getDestinationAddress() const { return _destination.getValue(); }

private:
    ByteFormatter _control;
    WordFormatter _source;
    WordFormatter _destination;
};

using T_Connect_Req = GenericTelegram<GenericTControlFrame, 0x43, 0, 1>;
using T_Disconnect_Req = GenericTelegram<GenericTControlFrame, 0x44, 0, 1>;
using T_Connect_Con = GenericTelegram<GenericTControlFrame, 0x86, 0, 1>;
using T_Disconnect_Con = GenericTelegram<GenericTControlFrame, 0x88, 0, 1>;

}  // namespace vormek::knx::emi2
