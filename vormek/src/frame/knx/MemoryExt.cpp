/*
 * Lays out the extended memory APDUs, which share a three-byte address at bytes 3 to 5 and data
 * from byte 6.
 */
#include "frame/knx/MemoryExt.h"

namespace vormek::frame::knx {

namespace {

const ApduField Address = numberField("address", 3, 3);
const ApduField Data = tailField("data", 6);
const std::vector<ApduField> RequestFields{byteField("number", 2), Address};
const std::vector<ApduField> ResponseFields{byteField("return_code", 2), Address, Data};

// Byte 2 is the count in requests and the return code in responses, so each pair writes its own
// default there.
const std::vector<BitWrite> CountOne{{2, 0xFF, 0x01}};
const std::vector<BitWrite> ReturnCodeZero{{2, 0xFF, 0x00}};

}  // namespace

VORMEK_APDU_LAYOUT(MemoryExtWrite, ApciForm::TenBit, 0x1FB, 6, followedBy(RequestFields, Data), CountOne)
VORMEK_APDU_LAYOUT(MemoryExtWriteResponse, ApciForm::TenBit, 0x1FC, 6, ResponseFields, ReturnCodeZero)
VORMEK_APDU_LAYOUT(MemoryExtRead, ApciForm::TenBit, 0x1FD, 6, RequestFields, CountOne)
VORMEK_APDU_LAYOUT(MemoryExtReadResponse, ApciForm::TenBit, 0x1FE, 6, ResponseFields, ReturnCodeZero)

}  // namespace vormek::frame::knx
