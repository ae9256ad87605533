// The APDUs of the domain-address services: A_DomainAddress_Read, _Response and _Write,
// A_DomainAddressSelective_Read and A_DomainAddressSerialNumber_Read, _Response and _Write. Several
// come in one form per medium, told by the class suffix: Pl (2-byte domain address), Rf (6-byte
// domain address) and Ip (4-byte routing multicast address instead; the serial-number response also
// carries the routing security version and the backbone key). Nothing in an APDU names the medium:
// the frame factory picks the form by APDU length. The routing port builds
// DomainAddressSerialNumberWriteIp over a telegram it sends to recognise a serial-number write.
//
// The frames have no getters or setters: each class is fixed by a layout (name, APCI, minimum
// length, the fields it describes and the bytes init writes), and describes its fields in order.
#pragma once

#include "frame/AbstractProtocolFrame.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vormek::frame::knx {

struct DomainAddressField {
    std::string key;
    std::size_t offset;
    // Fields of 1, 2 and 4 bytes are numbers (8, 16, 32 bits); longer ones are byte runs.
    std::size_t width;
};

struct DomainAddressLayout {
    std::string name;
    unsigned short apci;
    // The end of the last field.
    std::size_t minimum;
    std::vector<DomainAddressField> fields;
    // Bytes that init writes after the APCI (offset, value).
    std::vector<std::pair<std::size_t, unsigned char>> fixedBytes;
};

class DomainAddressFrame : public AbstractProtocolFrame {
protected:
    // Over caller bytes; BufferTooSmallException (0x7002) below the layout's minimum.
    DomainAddressFrame(const unsigned char* data, std::size_t length, bool view, const DomainAddressLayout& layout);

    void writeFixedBytes(const DomainAddressLayout& layout);
    void describe(utility::PropertyCollection& target, const DomainAddressLayout& layout) const;
};

// Derived names its layout with a static layout() function.
template <typename Derived>
class DomainAddressFrameOf : public DomainAddressFrame {
public:
    DomainAddressFrameOf(const unsigned char* data, std::size_t length, bool view)
        : DomainAddressFrame(data, length, view, Derived::layout()) {}

    void init() override {
        AbstractProtocolFrame::init();
        writeFixedBytes(Derived::layout());
    }

    void toProperties(utility::PropertyCollection& target) const override { describe(target, Derived::layout()); }
};

#define VORMEK_DOMAIN_ADDRESS_FRAME(Name)                          \
    class Name : public DomainAddressFrameOf<Name> {               \
    public:                                                        \
        using DomainAddressFrameOf::DomainAddressFrameOf;          \
        static const DomainAddressLayout& layout();                \
    };

VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressRead)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressResponsePl)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressResponseRf)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressWritePl)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressWriteRf)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressSelectiveType0Read)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressSelectiveType1Read)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressSerialNumberRead)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressSerialNumberResponsePl)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressSerialNumberResponseRf)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressSerialNumberResponseIp)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressSerialNumberWritePl)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressSerialNumberWriteRf)
VORMEK_DOMAIN_ADDRESS_FRAME(DomainAddressSerialNumberWriteIp)

#undef VORMEK_DOMAIN_ADDRESS_FRAME

}  // namespace vormek::frame::knx
