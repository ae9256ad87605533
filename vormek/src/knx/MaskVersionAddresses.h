// Where an EMI interface keeps its address-table length and its individual address in memory,
// by mask version. An unknown mask version is refused with Poco::Exception.
#pragma once

namespace vormek::knx {

// 0x0116 for the BCU 1/2, USB and PL/RF interface masks, 0x4000 for 0x0701.
unsigned short getAddressTableLengthAddress(unsigned short maskVersion);

// 0x0117 for the BCU 1/2, USB, PL and RF masks, 0x4001 for the System 7 masks.
unsigned short getIndividualAddressAddress(unsigned short maskVersion);

}  // namespace vormek::knx
