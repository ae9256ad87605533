/*
 * Defines the four group property value layouts. The read names the object only, and the other
 * three add the property data from byte 6, so all of them need 6 bytes.
 */
#include "frame/knx/GroupPropValue.h"

namespace vormek::frame::knx {

namespace {
const std::vector<ApduField> ReadFields{numberField("object_type", 2, 2), byteField("object_instance", 4),
                                        byteField("property_id", 5)};
const std::vector<ApduField> ValueFields = followedBy(ReadFields, tailField("data", 6));
}  // namespace

VORMEK_APDU_LAYOUT(GroupPropValueRead, ApciForm::TenBit, 0x3E8, 6, ReadFields, {})
VORMEK_APDU_LAYOUT(GroupPropValueResponse, ApciForm::TenBit, 0x3E9, 6, ValueFields, {})
VORMEK_APDU_LAYOUT(GroupPropValueWrite, ApciForm::TenBit, 0x3EA, 6, ValueFields, {})
VORMEK_APDU_LAYOUT(GroupPropValueInfoReport, ApciForm::TenBit, 0x3EB, 6, ValueFields, {})

}  // namespace vormek::frame::knx
