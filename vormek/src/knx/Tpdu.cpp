/*
 * Classifies a frame by its destination type and TPCI bits. It also writes those bits for the
 * individually addressed kinds through the frame's setters.
 */
#include "knx/Tpdu.h"

namespace vormek::knx {

namespace {

void setControlTpdu(AbstractFrame& frame, bool numbered, unsigned char controlCode)
{
    frame.setDestinationAddressType(false);
    frame.setControlFlag(true);
    frame.setNumbered(numbered);
    frame.setControlCode(controlCode);
}

}  // namespace

TpduType getTpduType(const AbstractFrame& frame)
{
    if (frame.isGroupDestination())
        return frame.getDestinationAddress() == 0 ? T_Data_Broadcast : T_Data_Group;
    if (frame.isDataTpdu())
        return frame.isNumbered() ? T_Data_Connected : T_Data_Individual;
    // Control TPDUs map to T_Connect + 2·numbered + bit 0 of the code. For example, a numbered
    // frame with code 2 (ACK) gives 5+2+0 = 7, which is T_ACK.
    return static_cast<TpduType>(T_Connect + 2 * (frame.isNumbered() ? 1 : 0) + (frame.getControlCode() & 1));
}

void setT_Data_Individual(AbstractFrame& frame)
{
    frame.setDestinationAddressType(false);
    frame.setControlFlag(false);
    frame.setNumbered(false);
    // The unnumbered data TPDU carries sequence number 0. The connected one leaves the sequence
    // number for the caller to set.
    frame.setSequenceNumber(0);
}

void setT_Data_Connected(AbstractFrame& frame)
{
    frame.setDestinationAddressType(false);
    frame.setControlFlag(false);
    frame.setNumbered(true);
}

void setT_Connect(AbstractFrame& frame)
{
    setControlTpdu(frame, false, 0);
}

void setT_Disconnect(AbstractFrame& frame)
{
    setControlTpdu(frame, false, 1);
}

void setT_Ack(AbstractFrame& frame)
{
    setControlTpdu(frame, true, 2);
}

void setT_Nak(AbstractFrame& frame)
{
    setControlTpdu(frame, true, 3);
}

}  // namespace vormek::knx
