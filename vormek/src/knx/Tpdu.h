// The kind of an L_Data frame as the transport layer sees it, and the setters that make a frame
// one of the individually addressed kinds.
#pragma once

#include "knx/AbstractFrame.h"

namespace vormek::knx {

enum TpduType : unsigned char
{
    T_Data_Broadcast = 1,
    T_Data_Group = 2,
    T_Data_Individual = 3,
    T_Data_Connected = 4,
    T_Connect = 5,
    T_Disconnect = 6,
    T_ACK = 7,
    T_NAK = 8,
};

TpduType getTpduType(const AbstractFrame& frame);

// Each makes the destination individual and sets the TPCI bits of its kind.
void setT_Data_Individual(AbstractFrame& frame);
void setT_Data_Connected(AbstractFrame& frame);
void setT_Connect(AbstractFrame& frame);
void setT_Disconnect(AbstractFrame& frame);
void setT_Ack(AbstractFrame& frame);
void setT_Nak(AbstractFrame& frame);

}  // namespace vormek::knx
