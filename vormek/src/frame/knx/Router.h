// The APDU frames of the router services (10-bit APCI), in three shapes:
//
//   memory-like   RoutingTableRead (0x3C1), RouterMemoryRead (0x3C8): "number" (byte 2), "address"
//                 (bytes 3-4); RoutingTableResponse (0x3C2), RoutingTableWrite (0x3C3),
//                 RouterMemoryResponse (0x3C9), RouterMemoryWrite (0x3CA): the same, then "data"
//                 (byte 5 to the end); all 5 bytes
//   status        RouterStatusRead (0x3CD), RouterStatusResponse (0x3CE), RouterStatusWrite
//                 (0x3CF): "function" (byte 2); 3 bytes
//   open          RoutingTableOpen (0x3C0): no field; 2 bytes
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(RoutingTableOpen)
VORMEK_APDU_FRAME(RoutingTableRead)
VORMEK_APDU_FRAME(RoutingTableResponse)
VORMEK_APDU_FRAME(RoutingTableWrite)
VORMEK_APDU_FRAME(RouterMemoryRead)
VORMEK_APDU_FRAME(RouterMemoryResponse)
VORMEK_APDU_FRAME(RouterMemoryWrite)
VORMEK_APDU_FRAME(RouterStatusRead)
VORMEK_APDU_FRAME(RouterStatusResponse)
VORMEK_APDU_FRAME(RouterStatusWrite)

}  // namespace vormek::frame::knx
