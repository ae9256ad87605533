/*
 * Defines the four access-control layouts from two shared field rows. None has default bit writes,
 * so init writes only the 10-bit APCI and leaves byte 2 onward as given.
 */
#include "frame/knx/Authorize.h"

namespace vormek::frame::knx {

namespace {
const ApduField Level = byteField("level", 2);
// The four key bytes 3-6 are read as one unsigned 32-bit number, high byte first.
const ApduField Key = numberField("key", 3, 4);
}  // namespace

VORMEK_APDU_LAYOUT(AuthorizeRequest, ApciForm::TenBit, 0x3D1, 7, {Key}, {})
VORMEK_APDU_LAYOUT(AuthorizeResponse, ApciForm::TenBit, 0x3D2, 3, {Level}, {})
VORMEK_APDU_LAYOUT(KeyWrite, ApciForm::TenBit, 0x3D3, 7, {Level, Key}, {})
VORMEK_APDU_LAYOUT(KeyResponse, ApciForm::TenBit, 0x3D4, 3, {Level}, {})

}  // namespace vormek::frame::knx
