// The L_Data telegram types and the bare message-code telegrams that the ports, the conversion,
// the kernel and local device management send or await. The local management telegrams are in
// knx/cemi/M_Prop.h, knx/cemi/PC_Value.h and knx/emi2/; the application service telegrams in
// knx/ApplicationScaffolds.h.
#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"
#include "knx/emi1/Frame.h"

namespace vormek::knx {

namespace cemi {

// Any cEMI L_Data telegram, whatever its code (conversion, kernel, routing).
using L_Data = GenericTelegram<Frame, 0x00, 1, 0>;
// Bases of the request and response scaffolds (the scaffold appends its payload formatter).
using L_Data_Req_Base = GenericTelegram<Frame, 0x11, 0, 1>;
using L_Data_Ind_Base = GenericTelegram<Frame, 0x29, 0, 1>;
// With a raw payload.
using L_Data_Req = GenericTelegram<Frame, 0x11, 1, 1>;
using L_Data_Ind = GenericTelegram<Frame, 0x29, 1, 1>;
// Awaited after a send.
using L_Data_Con = GenericTelegram<Frame, 0x2E, 1, 1>;

}  // namespace cemi

namespace emi1 {

// Any EMI1/EMI2 L_Data telegram (conversion).
using L_Data = GenericTelegram<Frame, 0x00, 1, 0>;

}  // namespace emi1

// L_Raw.con, awaited by the KNX port after a raw send.
using L_Raw_Con = GenericTelegram<BaseTelegramFormatter, 0x2F, 1, 1>;

namespace emi2 {

// The reset indication an EMI2 interface sends after a confirmed restart.
using Reset_Ind_A0 = GenericTelegram<BaseTelegramFormatter, 0xA0, 0, 1>;
// The telegram briefly awaited right after a restart request ("Reset_Ind").
using Reset_Ind = GenericTelegram<BaseTelegramFormatter, 0xC0, 0, 1>;

}  // namespace emi2

}  // namespace vormek::knx
