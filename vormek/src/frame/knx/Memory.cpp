/*
 * Defines the memory and user-memory APDU frames as tables. Each layout gives the APCI form, the
 * APCI value, the minimum size, the described fields and the bit writes that init applies.
 */
#include "frame/knx/Memory.h"

namespace vormek::frame::knx {

namespace {

// The count sits in the low six bits of byte 1, beside the APCI bits, and the address takes two
// bytes from byte 2; user-memory frames split byte 2 into an extension nibble and a count nibble.
const std::vector<ApduField> MemoryFields{bitsField("number", 1, 0x3F, 0), numberField("address", 2, 2)};
const std::vector<ApduField> BitWriteFields{byteField("number", 2), numberField("address", 3, 2), tailField("data", 5)};
const std::vector<ApduField> UserMemoryFields{bitsField("address_extension", 2, 0xF0, 4), bitsField("number", 2, 0x0F, 0),
                                              numberField("address", 3, 2)};

// A count of 1 in the six bits below the APCI, or in the low nibble of byte 2.
const std::vector<BitWrite> MemoryDefaults{{1, 0x3F, 0x01}};
// The mask limits the write to the low nibble, so init leaves the address extension in the high
// nibble as it was.
const std::vector<BitWrite> UserMemoryDefaults{{2, 0x0F, 0x01}};

}  // namespace

VORMEK_APDU_LAYOUT(MemoryRead, ApciForm::FourBit, 0x8, 4, MemoryFields, MemoryDefaults)
VORMEK_APDU_LAYOUT(MemoryResponse, ApciForm::FourBit, 0x9, 4, followedBy(MemoryFields, tailField("data", 4)),
                   MemoryDefaults)
VORMEK_APDU_LAYOUT(MemoryWrite, ApciForm::FourBit, 0xA, 4, followedBy(MemoryFields, tailField("data", 4)), MemoryDefaults)
VORMEK_APDU_LAYOUT(MemoryBitWrite, ApciForm::TenBit, 0x3D0, 5, BitWriteFields, {})
VORMEK_APDU_LAYOUT(UserMemoryRead, ApciForm::TenBit, 0x2C0, 5, UserMemoryFields, UserMemoryDefaults)
VORMEK_APDU_LAYOUT(UserMemoryResponse, ApciForm::TenBit, 0x2C1, 5, followedBy(UserMemoryFields, tailField("data", 5)),
                   UserMemoryDefaults)
VORMEK_APDU_LAYOUT(UserMemoryWrite, ApciForm::TenBit, 0x2C2, 5, followedBy(UserMemoryFields, tailField("data", 5)),
                   UserMemoryDefaults)
VORMEK_APDU_LAYOUT(UserMemoryBitWrite, ApciForm::TenBit, 0x2C4, 5, BitWriteFields, {})

}  // namespace vormek::frame::knx
