/*
 * A macro generates seven layouts: n from 0 to 6 gives APCI 0x2F8 to 0x2FE. Each layout has only
 * "data", from byte 2.
 */
#include "frame/knx/UserMessage.h"

namespace vormek::frame::knx {

namespace {
constexpr unsigned short FirstApci = 0x2F8;
const std::vector<ApduField> Data{tailField("data", 2)};
}  // namespace

// For N = 3 this defines UserMessageManufacturer3 with APCI 0x2FB.
#define VORMEK_USER_MESSAGE_LAYOUT(N) \
    VORMEK_APDU_LAYOUT(UserMessageManufacturer##N, ApciForm::TenBit, FirstApci + N, 2, Data, {})

VORMEK_USER_MESSAGE_LAYOUT(0)
VORMEK_USER_MESSAGE_LAYOUT(1)
VORMEK_USER_MESSAGE_LAYOUT(2)
VORMEK_USER_MESSAGE_LAYOUT(3)
VORMEK_USER_MESSAGE_LAYOUT(4)
VORMEK_USER_MESSAGE_LAYOUT(5)
VORMEK_USER_MESSAGE_LAYOUT(6)

#undef VORMEK_USER_MESSAGE_LAYOUT

}  // namespace vormek::frame::knx
