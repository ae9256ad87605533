/*
 * Builds the ten router-service layouts from three shared field lists. The memory-like services
 * differ only in their APCI, and the status services share one "function" byte.
 */
#include "frame/knx/Router.h"

namespace vormek::frame::knx {

namespace {
const std::vector<ApduField> MemoryRead{byteField("number", 2), numberField("address", 3, 2)};
// The response and write list is the read list with "data" added from byte 5. A change to "number"
// or "address" therefore reaches all six memory-like layouts.
const std::vector<ApduField> MemoryData = followedBy(MemoryRead, tailField("data", 5));
const std::vector<ApduField> Status{byteField("function", 2)};
}  // namespace

// No fields; the 2 bytes hold only the TPCI bits and the APCI.
VORMEK_APDU_LAYOUT(RoutingTableOpen, ApciForm::TenBit, 0x3C0, 2, {}, {})
VORMEK_APDU_LAYOUT(RoutingTableRead, ApciForm::TenBit, 0x3C1, 5, MemoryRead, {})
VORMEK_APDU_LAYOUT(RoutingTableResponse, ApciForm::TenBit, 0x3C2, 5, MemoryData, {})
VORMEK_APDU_LAYOUT(RoutingTableWrite, ApciForm::TenBit, 0x3C3, 5, MemoryData, {})
VORMEK_APDU_LAYOUT(RouterMemoryRead, ApciForm::TenBit, 0x3C8, 5, MemoryRead, {})
VORMEK_APDU_LAYOUT(RouterMemoryResponse, ApciForm::TenBit, 0x3C9, 5, MemoryData, {})
VORMEK_APDU_LAYOUT(RouterMemoryWrite, ApciForm::TenBit, 0x3CA, 5, MemoryData, {})
VORMEK_APDU_LAYOUT(RouterStatusRead, ApciForm::TenBit, 0x3CD, 3, Status, {})
VORMEK_APDU_LAYOUT(RouterStatusResponse, ApciForm::TenBit, 0x3CE, 3, Status, {})
VORMEK_APDU_LAYOUT(RouterStatusWrite, ApciForm::TenBit, 0x3CF, 3, Status, {})

}  // namespace vormek::frame::knx
