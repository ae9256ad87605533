// The APDUs of the domain-address services: A_DomainAddress_Read, _Response and _Write,
// A_DomainAddressSelective_Read and A_DomainAddressSerialNumber_Read, _Response and _Write. Several
// come in one form per medium, told by the class suffix: Pl (2-byte domain address), Rf (6-byte
// domain address) and Ip (4-byte routing multicast address instead; the serial-number response also
// carries the routing security version and the backbone key). Nothing in an APDU names the medium:
// the frame factory picks the form by APDU length. The routing port builds
// DomainAddressSerialNumberWriteIp over a telegram it sends to recognise a serial-number write.
//
// The frames have no getters or setters: each class is fixed by its layout (ApduFrame.h). The
// backbone key of DomainAddressSerialNumberResponseIp is a secret listed in SecretFields.h.
#pragma once

#include "frame/knx/ApduFrame.h"

namespace vormek::frame::knx {

VORMEK_APDU_FRAME(DomainAddressRead)
VORMEK_APDU_FRAME(DomainAddressResponsePl)
VORMEK_APDU_FRAME(DomainAddressResponseRf)
VORMEK_APDU_FRAME(DomainAddressWritePl)
VORMEK_APDU_FRAME(DomainAddressWriteRf)
VORMEK_APDU_FRAME(DomainAddressSelectiveType0Read)
VORMEK_APDU_FRAME(DomainAddressSelectiveType1Read)
VORMEK_APDU_FRAME(DomainAddressSerialNumberRead)
VORMEK_APDU_FRAME(DomainAddressSerialNumberResponsePl)
VORMEK_APDU_FRAME(DomainAddressSerialNumberResponseRf)
VORMEK_APDU_FRAME(DomainAddressSerialNumberResponseIp)
VORMEK_APDU_FRAME(DomainAddressSerialNumberWritePl)
VORMEK_APDU_FRAME(DomainAddressSerialNumberWriteRf)
VORMEK_APDU_FRAME(DomainAddressSerialNumberWriteIp)

}  // namespace vormek::frame::knx
