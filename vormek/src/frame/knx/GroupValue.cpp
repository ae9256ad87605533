/*
 * Defines the five group value layouts. The short and long forms of a service share the APCI and
 * differ only in where their data field lies.
 */
#include "frame/knx/GroupValue.h"

namespace vormek::frame::knx {

namespace {
// Keeps the six low bits of byte 1: a byte 1 of 0x81 gives data 0x01.
const ApduField ShortData = bitsField("data", 1, 0x3F, 0);
const ApduField LongData = tailField("data", 2);
}  // namespace

VORMEK_APDU_LAYOUT(GroupValueRead, ApciForm::FourBit, 0x0, 2, {}, {})
VORMEK_APDU_LAYOUT(GroupValueResponse, ApciForm::FourBit, 0x1, 2, {LongData}, {})
VORMEK_APDU_LAYOUT(GroupValueResponseShort, ApciForm::FourBit, 0x1, 2, {ShortData}, {})
VORMEK_APDU_LAYOUT(GroupValueWrite, ApciForm::FourBit, 0x2, 2, {LongData}, {})
VORMEK_APDU_LAYOUT(GroupValueWriteShort, ApciForm::FourBit, 0x2, 2, {ShortData}, {})

}  // namespace vormek::frame::knx
