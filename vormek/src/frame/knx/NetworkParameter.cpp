/*
 * Lays out the three network parameter APDUs on one shared head of object type and property id.
 */
#include "frame/knx/NetworkParameter.h"

namespace vormek::frame::knx {

namespace {
const std::vector<ApduField> Parameter{numberField("object_type", 2, 2), byteField("pid", 4)};
}

// These layouts give no bit writes, so init writes none of the listed fields.
VORMEK_APDU_LAYOUT(NetworkParameterRead, ApciForm::TenBit, 0x3DA, 5, followedBy(Parameter, tailField("test_info", 5)), {})
VORMEK_APDU_LAYOUT(NetworkParameterResponse, ApciForm::TenBit, 0x3DB, 5,
                   followedBy(Parameter, tailField("test_info_response", 5)), {})
VORMEK_APDU_LAYOUT(NetworkParameterWrite, ApciForm::TenBit, 0x3E4, 5, followedBy(Parameter, tailField("test_info", 5)), {})

}  // namespace vormek::frame::knx
