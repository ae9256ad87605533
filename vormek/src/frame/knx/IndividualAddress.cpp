/*
 * Defines the six individual address layouts. The three serial-number services share the six-byte
 * serial number field at bytes 2 to 7.
 */
#include "frame/knx/IndividualAddress.h"

namespace vormek::frame::knx {

namespace {
const ApduField SerialNumber = bytesField("serial_number", 2, 6);
}

// The write needs 4 bytes for its new address. The read and the response have no field and need
// only the 2 APCI bytes.
VORMEK_APDU_LAYOUT(IndividualAddressWrite, ApciForm::TenBit, 0x0C0, 4, {numberField("new_address", 2, 2)}, {})
VORMEK_APDU_LAYOUT(IndividualAddressRead, ApciForm::TenBit, 0x100, 2, {}, {})
VORMEK_APDU_LAYOUT(IndividualAddressResponse, ApciForm::TenBit, 0x140, 2, {}, {})
VORMEK_APDU_LAYOUT(IndividualAddressSerialNumberRead, ApciForm::TenBit, 0x3DC, 8, {SerialNumber}, {})
VORMEK_APDU_LAYOUT(IndividualAddressSerialNumberResponse, ApciForm::TenBit, 0x3DD, 12, {SerialNumber}, {})
VORMEK_APDU_LAYOUT(IndividualAddressSerialNumberWrite, ApciForm::TenBit, 0x3DE, 14,
                   {SerialNumber, numberField("new_address", 8, 2)}, {})

}  // namespace vormek::frame::knx
