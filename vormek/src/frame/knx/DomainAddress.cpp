/*
 * Defines the domain-address layouts with the APDU layout macro. Each entry gives the APCI form,
 * the 10-bit APCI, the minimum length in bytes and the fields by offset and size. The last list is
 * filled only for the two selective reads. Fields used by several forms are declared once. Forms
 * that share an APCI differ only in length, which is what the frame factory goes by.
 */
#include "frame/knx/DomainAddress.h"

namespace vormek::frame::knx {

namespace {

// Fields shared by several forms.
const ApduField SerialNumber = bytesField("serial_number", 2, 6);
// Starts at byte 8, right after the 6-byte serial number at bytes 2 to 7, so the Pl forms end at
// 10 bytes.
const ApduField PlDomainAddress = numberField("domain_address", 8, 2);
// Bytes 8 to 13, so the Rf forms need 14 bytes.
const ApduField RfDomainAddress = bytesField("domain_address", 8, 6);
// Bytes 8 to 11, which is why WriteIp needs 12 bytes. ResponseIp carries on with byte 12 and bytes
// 13 to 28, ending at 29 bytes.
const ApduField MulticastAddress = numberField("multicast_address", 8, 4);

}  // namespace

// Carries nothing beyond the APCI, so two bytes are enough.
VORMEK_APDU_LAYOUT(DomainAddressRead, ApciForm::TenBit, 0x3E1, 2, {}, {})
VORMEK_APDU_LAYOUT(DomainAddressResponsePl, ApciForm::TenBit, 0x3E2, 4, {numberField("domain_address", 2, 2)}, {})
VORMEK_APDU_LAYOUT(DomainAddressResponseRf, ApciForm::TenBit, 0x3E2, 8, {bytesField("domain_address", 2, 6)}, {})
VORMEK_APDU_LAYOUT(DomainAddressWritePl, ApciForm::TenBit, 0x3E0, 4, {numberField("domain_address", 2, 2)}, {})
VORMEK_APDU_LAYOUT(DomainAddressWriteRf, ApciForm::TenBit, 0x3E0, 8, {bytesField("domain_address", 2, 6)}, {})
VORMEK_APDU_LAYOUT(DomainAddressSelectiveType0Read, ApciForm::TenBit, 0x3E3, 7,
                   {byteField("type", 2), byteField("domain_address_base", 3),
                    numberField("individual_address_start", 4, 2), byteField("individual_address_range", 6)},
                   {{2, 0xFF, 0}})
VORMEK_APDU_LAYOUT(DomainAddressSelectiveType1Read, ApciForm::TenBit, 0x3E3, 16,
                   {byteField("type", 2), bytesField("domain_address_start", 3, 6),
                    bytesField("domain_address_end", 9, 6), byteField("reserved", 15)},
                   {{2, 0xFF, 1}, {15, 0xFF, 0}})
VORMEK_APDU_LAYOUT(DomainAddressSerialNumberRead, ApciForm::TenBit, 0x3EC, 8, {SerialNumber}, {})
VORMEK_APDU_LAYOUT(DomainAddressSerialNumberResponsePl, ApciForm::TenBit, 0x3ED, 10, {SerialNumber, PlDomainAddress}, {})
VORMEK_APDU_LAYOUT(DomainAddressSerialNumberResponseRf, ApciForm::TenBit, 0x3ED, 14, {SerialNumber, RfDomainAddress}, {})
VORMEK_APDU_LAYOUT(DomainAddressSerialNumberResponseIp, ApciForm::TenBit, 0x3ED, 29,
                   {SerialNumber, MulticastAddress, byteField("routing_security_version", 12),
                    bytesField("backbone_key", 13, 16)},
                   {})
VORMEK_APDU_LAYOUT(DomainAddressSerialNumberWritePl, ApciForm::TenBit, 0x3EE, 10, {SerialNumber, PlDomainAddress}, {})
VORMEK_APDU_LAYOUT(DomainAddressSerialNumberWriteRf, ApciForm::TenBit, 0x3EE, 14, {SerialNumber, RfDomainAddress}, {})
VORMEK_APDU_LAYOUT(DomainAddressSerialNumberWriteIp, ApciForm::TenBit, 0x3EE, 12, {SerialNumber, MulticastAddress}, {})

}  // namespace vormek::frame::knx
