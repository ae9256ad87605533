/*
 * Lays out the standard property value and description APDUs, with a one-byte object index at byte
 * 2 and a one-byte property id at byte 3.
 */
#include "frame/knx/PropertyValue.h"

namespace vormek::frame::knx {

namespace {

const ApduField ObjectIndex = byteField("object_index", 2);
const ApduField PropertyId = byteField("property_id", 3);
const ApduField Data = tailField("data", 6);

// Byte 4 is shared: its high nibble is the element count and its low nibble the top of the 12-bit
// start index, with byte 5 below it. For example, bytes 0x31 0x02 give 3 elements from index
// 0x102, that is 258.
const std::vector<ApduField> ValueFields{ObjectIndex, PropertyId, bitsField("nr_of_elem", 4, 0xF0, 4),
                                         numberField("start_index", 4, 2, 0x0F)};

// One element from start index 1.
const std::vector<BitWrite> ValueDefaults{{4, 0xF0, 0x10}, {4, 0x0F, 0x00}, {5, 0xFF, 0x01}};

}  // namespace

// The value frames share the count and index defaults; the description frames have none, so init
// leaves their index and flag bytes as they were.
VORMEK_APDU_LAYOUT(PropertyValueRead, ApciForm::TenBit, 0x3D5, 6, ValueFields, ValueDefaults)
VORMEK_APDU_LAYOUT(PropertyValueResponse, ApciForm::TenBit, 0x3D6, 6, followedBy(ValueFields, Data), ValueDefaults)
VORMEK_APDU_LAYOUT(PropertyValueWrite, ApciForm::TenBit, 0x3D7, 6, followedBy(ValueFields, Data), ValueDefaults)
VORMEK_APDU_LAYOUT(PropertyDescriptionRead, ApciForm::TenBit, 0x3D8, 5,
                   {ObjectIndex, PropertyId, byteField("property_index", 4)}, {})
VORMEK_APDU_LAYOUT(PropertyDescriptionResponse, ApciForm::TenBit, 0x3D9, 9,
                   {ObjectIndex, PropertyId, byteField("property_index", 4), bitsField("write_enabled", 5, 0x80, 7),
                    bitsField("type", 5, 0x3F, 0), numberField("max_nr_of_elem", 6, 2, 0x0F),
                    bitsField("read_level_access", 8, 0xF0, 4), bitsField("write_level_access", 8, 0x0F, 0)},
                   {})

}  // namespace vormek::frame::knx
