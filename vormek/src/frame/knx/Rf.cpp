#include "frame/knx/Rf.h"

#include "frame/FrameException.h"
#include "frame/knx/AdditionalInfo.h"
#include "frame/knx/ControlField.h"
#include "frame/knx/KnxFrameDescription.h"
#include "utility/PropertyCollection.h"

#include <vector>

namespace vormek::frame::knx {

namespace {

constexpr std::size_t FirstBlockSize = 12;  // 10 data bytes and the CRC
constexpr std::size_t BlockSize = 18;       // 16 data bytes and the CRC
constexpr std::size_t CrcSize = 2;
constexpr unsigned char CField = 0x44;
constexpr unsigned char EscapeField = 0xFF;

constexpr std::size_t RfInfoOffset = 3;
constexpr std::size_t RadioFieldsSize = 7;  // RF-Info and the 6-byte address
constexpr std::size_t SecondBlockOffset = 12;
constexpr std::size_t RoutingOffset = 17;

constexpr unsigned char RawRequest = 0x10;
constexpr unsigned char RfInfoType = 2;
// Extended frame, repeat flag, low priority; bit 4 from the radio frame.
constexpr unsigned char ControlField1Base = 0x2C;
// The body that starts at the second block: control, source (2), destination (2), length, TPCI,
// the APDU's further bytes and the checksum stand-in; the length counts the bytes between the TPCI
// and the stand-in.
constexpr std::size_t BodyLengthOffset = 5;
constexpr std::size_t BodyFixedSize = 8;
constexpr unsigned char ChecksumStandIn = 0xFF;
// Offsets in the re-packed frame behind its 10-byte radio entry.
constexpr std::size_t RepackedControlField1 = 12;
constexpr std::size_t RepackedControlField2 = 13;
constexpr std::size_t RepackedSource = 14;

// The bytes from the second block on without their CRCs.
std::vector<unsigned char> bodyWithoutCrcs(const Buffer& frame) {
    std::vector<unsigned char> body = frame.getBytes(SecondBlockOffset);
    body.resize(body.size() - CrcSize);
    for (std::size_t crcEnd = BlockSize; body.size() > crcEnd; crcEnd += BlockSize - CrcSize)
        body.erase(body.begin() + static_cast<long>(crcEnd - CrcSize), body.begin() + static_cast<long>(crcEnd));
    return body;
}

}  // namespace

Rf::Rf(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {}

bool Rf::isValid() const {
    const std::size_t size = getSize();
    if (size < FirstBlockSize)
        return false;
    const std::size_t blocks = 1 + (size - FirstBlockSize + BlockSize - 1) / BlockSize;
    return getByte(0) == size - 2 * blocks - 1 && getByte(1) == CField && getByte(2) == EscapeField;
}

Busmonitor Rf::toBusmonitor() const {
    const unsigned char routing = getByte(RoutingOffset);

    Busmonitor repacked;
    repacked.setByte(0, RawRequest);
    GenericAdditionalInfo radioEntry;
    radioEntry.setByte(0, RfInfoType);
    std::vector<unsigned char> radioFields = getBytes(RfInfoOffset, RadioFieldsSize);
    radioFields.push_back(static_cast<unsigned char>((routing >> 1) & 0x07));
    radioEntry.setData(Buffer(radioFields));
    repacked.setAdditionalInfo(radioEntry);

    std::vector<unsigned char> body = bodyWithoutCrcs(*this);
    body.push_back(ChecksumStandIn);
    // A frame too short to hold its TPCI would give a length below zero.
    if (body.size() < BodyFixedSize)
        throw OutOfBoundsException(OutOfBoundsCode);
    body[BodyLengthOffset] = static_cast<unsigned char>(body.size() - BodyFixedSize);

    repacked.setByte(RepackedControlField1, static_cast<unsigned char>(ControlField1Base | ((routing & 0x01) << 4)));
    const std::vector<unsigned char> controlField2{
        static_cast<unsigned char>((routing & 0xF0) | (getByte(SecondBlockOffset) & 0x0F))};
    repacked.setBuffer(RepackedControlField2, Buffer(controlField2));
    repacked.setBuffer(RepackedSource, Buffer(std::vector<unsigned char>(body.begin() + 1, body.end())));
    return repacked;
}

void Rf::toProperties(utility::PropertyCollection& target) const {
    const Busmonitor repacked = toBusmonitor();
    describePart(target, "control_field_1", [&repacked](utility::PropertyCollection& part) {
        const std::vector<unsigned char> control{repacked.getByte(RepackedControlField1)};
        ControlField1(control.data(), control.size(), false).toProperties(part);
    });
    repacked.toProperties(target);
    Buffer::toProperties(target);
}

}  // namespace vormek::frame::knx
