#include "frame/knx/DomainAddress.h"

#include "frame/knx/ApduBits.h"
#include "frame/knx/KnxFrameDescription.h"

namespace vormek::frame::knx {

namespace {

// Field sets shared by several forms.
const DomainAddressField SerialNumber{"serial_number", 2, 6};
const DomainAddressField MulticastAddress{"multicast_address", 8, 4};

Poco::Dynamic::Var readField(const AbstractProtocolFrame& frame, const DomainAddressField& field) {
    switch (field.width) {
    case 1:
        return frame.getByte(field.offset);
    case 2:
        return frame.getUInt16(field.offset);
    case 4:
        return frame.getUInt32(field.offset);
    default:
        return frame.getBytes(field.offset, field.width);
    }
}

}  // namespace

DomainAddressFrame::DomainAddressFrame(const unsigned char* data, std::size_t length, bool view,
                                       const DomainAddressLayout& layout)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    requireSize(layout.minimum);
}

void DomainAddressFrame::writeFixedBytes(const DomainAddressLayout& layout) {
    writeLongApci(*this, layout.apci);
    for (const auto& [offset, value] : layout.fixedBytes)
        setByte(offset, value);
}

void DomainAddressFrame::describe(utility::PropertyCollection& target, const DomainAddressLayout& layout) const {
    Buffer::toProperties(target);
    describeName(target, KnxProtocol, layout.name);
    describeField(target, "apci", [this] { return readLongApci(*this); });
    for (const auto& field : layout.fields)
        describeField(target, field.key, [this, &field] { return readField(*this, field); });
}

const DomainAddressLayout& DomainAddressRead::layout() {
    static const DomainAddressLayout layout{"DomainAddressRead", 0x3E1, 2, {}, {}};
    return layout;
}

const DomainAddressLayout& DomainAddressResponsePl::layout() {
    static const DomainAddressLayout layout{"DomainAddressResponsePl", 0x3E2, 4, {{"domain_address", 2, 2}}, {}};
    return layout;
}

const DomainAddressLayout& DomainAddressResponseRf::layout() {
    static const DomainAddressLayout layout{"DomainAddressResponseRf", 0x3E2, 8, {{"domain_address", 2, 6}}, {}};
    return layout;
}

const DomainAddressLayout& DomainAddressWritePl::layout() {
    static const DomainAddressLayout layout{"DomainAddressWritePl", 0x3E0, 4, {{"domain_address", 2, 2}}, {}};
    return layout;
}

const DomainAddressLayout& DomainAddressWriteRf::layout() {
    static const DomainAddressLayout layout{"DomainAddressWriteRf", 0x3E0, 8, {{"domain_address", 2, 6}}, {}};
    return layout;
}

const DomainAddressLayout& DomainAddressSelectiveType0Read::layout() {
    static const DomainAddressLayout layout{"DomainAddressSelectiveType0Read",
                                            0x3E3,
                                            7,
                                            {{"type", 2, 1},
                                             {"domain_address_base", 3, 1},
                                             {"individual_address_start", 4, 2},
                                             {"individual_address_range", 6, 1}},
                                            {{2, 0}}};
    return layout;
}

const DomainAddressLayout& DomainAddressSelectiveType1Read::layout() {
    static const DomainAddressLayout layout{
        "DomainAddressSelectiveType1Read",
        0x3E3,
        16,
        {{"type", 2, 1}, {"domain_address_start", 3, 6}, {"domain_address_end", 9, 6}, {"reserved", 15, 1}},
        {{2, 1}, {15, 0}}};
    return layout;
}

const DomainAddressLayout& DomainAddressSerialNumberRead::layout() {
    static const DomainAddressLayout layout{"DomainAddressSerialNumberRead", 0x3EC, 8, {SerialNumber}, {}};
    return layout;
}

const DomainAddressLayout& DomainAddressSerialNumberResponsePl::layout() {
    static const DomainAddressLayout layout{
        "DomainAddressSerialNumberResponsePl", 0x3ED, 10, {SerialNumber, {"domain_address", 8, 2}}, {}};
    return layout;
}

const DomainAddressLayout& DomainAddressSerialNumberResponseRf::layout() {
    static const DomainAddressLayout layout{
        "DomainAddressSerialNumberResponseRf", 0x3ED, 14, {SerialNumber, {"domain_address", 8, 6}}, {}};
    return layout;
}

const DomainAddressLayout& DomainAddressSerialNumberResponseIp::layout() {
    static const DomainAddressLayout layout{"DomainAddressSerialNumberResponseIp",
                                            0x3ED,
                                            29,
                                            {SerialNumber,
                                             MulticastAddress,
                                             {"routing_security_version", 12, 1},
                                             {"backbone_key", 13, 16}},
                                            {}};
    return layout;
}

const DomainAddressLayout& DomainAddressSerialNumberWritePl::layout() {
    static const DomainAddressLayout layout{
        "DomainAddressSerialNumberWritePl", 0x3EE, 10, {SerialNumber, {"domain_address", 8, 2}}, {}};
    return layout;
}

const DomainAddressLayout& DomainAddressSerialNumberWriteRf::layout() {
    static const DomainAddressLayout layout{
        "DomainAddressSerialNumberWriteRf", 0x3EE, 14, {SerialNumber, {"domain_address", 8, 6}}, {}};
    return layout;
}

const DomainAddressLayout& DomainAddressSerialNumberWriteIp::layout() {
    static const DomainAddressLayout layout{
        "DomainAddressSerialNumberWriteIp", 0x3EE, 12, {SerialNumber, MulticastAddress}, {}};
    return layout;
}

}  // namespace vormek::frame::knx
