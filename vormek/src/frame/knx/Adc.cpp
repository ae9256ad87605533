/*
 * Declares the layouts of the two ADC APDU frames, both built on one shared field list.
 */
#include "frame/knx/Adc.h"

namespace vormek::frame::knx {

namespace {

const std::vector<EnumerationEntry> Channels{
    {"0", 0}, {"1 (Bus-Voltage)", 1}, {"2", 2}, {"3", 3}, {"4 (PEI-Type)", 4}, {"5", 5}, {"6", 6}, {"7", 7},
};

// channel_nr takes bits 0x3F of byte 1, named through Channels; ADCResponse appends a two-byte
// "sum" at offset 3 to these fields.
const std::vector<ApduField> ReadFields{withNames(bitsField("channel_nr", 1, 0x3F, 0), Channels),
                                        byteField("read_count", 2)};

}  // namespace

VORMEK_APDU_LAYOUT(ADCRead, ApciForm::FourBit, 0x6, 3, ReadFields, {})
VORMEK_APDU_LAYOUT(ADCResponse, ApciForm::FourBit, 0x7, 5, followedBy(ReadFields, numberField("sum", 3, 2)), {})

}  // namespace vormek::frame::knx
