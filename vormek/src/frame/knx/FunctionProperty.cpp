/*
 * Defines the four function property layouts from shared field lists: object index in byte 2 and
 * property id in byte 3, with the requests' data from byte 4.
 */
#include "frame/knx/FunctionProperty.h"

namespace vormek::frame::knx {

namespace {
const std::vector<ApduField> Object{byteField("object_index", 2), byteField("property_id", 3)};
const std::vector<ApduField> RequestFields = followedBy(Object, tailField("data", 4));
// The return code takes byte 4, so the response data starts one byte later, at byte 5.
const std::vector<ApduField> ResponseFields = followedBy(followedBy(Object, byteField("return_code", 4)), tailField("data", 5));
}  // namespace

VORMEK_APDU_LAYOUT(FunctionPropertyCommand, ApciForm::TenBit, 0x2C7, 4, RequestFields, {})
VORMEK_APDU_LAYOUT(FunctionPropertyStateRead, ApciForm::TenBit, 0x2C8, 4, RequestFields, {})
VORMEK_APDU_LAYOUT(FunctionPropertyStateResponse, ApciForm::TenBit, 0x2C9, 5, ResponseFields, {})
VORMEK_APDU_LAYOUT(FunctionPropertyStateResponse_Negative, ApciForm::TenBit, 0x2C9, 4, Object, {})

}  // namespace vormek::frame::knx
