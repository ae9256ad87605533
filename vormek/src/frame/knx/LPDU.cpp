/*
 * Reads a cEMI L_Data telegram in place. Every offset after byte 1 is shifted by the additional
 * information length held in byte 1. The four one-byte sub-frames are re-pointed at their bytes
 * just before each use. toProperties describes each part into its own nested collection and then
 * adds the telegram-level fields.
 */
#include "frame/knx/LPDU.h"

#include "frame/FrameException.h"
#include "frame/FrameKeys.h"
#include "frame/knx/AdditionalInfo.h"
#include "frame/knx/Factory.h"
#include "frame/knx/KnxFrameDescription.h"
#include "knx/cemi/LengthCheck.h"
#include "utility/PropertyCollection.h"

namespace vormek::frame::knx {

namespace {

constexpr std::size_t MessageCodeOffset = 0;
constexpr std::size_t AdditionalInfoLengthOffset = 1;
constexpr std::size_t AdditionalInfoOffset = 2;
// Offsets after the additional information.
constexpr std::size_t ControlField1Offset = 2;
constexpr std::size_t ControlField2Offset = 3;
constexpr std::size_t SourceOffset = 4;
constexpr std::size_t DestinationOffset = 6;
constexpr std::size_t NpduOffset = 8;
constexpr std::size_t ApduOffset = 9;
// Counts the bytes up to the TPCI octet of a telegram without additional information.
constexpr std::size_t MinimumValidSize = 10;

bool isDataMessageCode(unsigned char code) {
    return code == 0x11 || code == 0x29 || code == 0x2E || code == 0x41;
}

}  // namespace

LPDU::LPDU(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {}

bool LPDU::isValid() const {
    return getSize() >= MinimumValidSize && isDataMessageCode(getByte(MessageCodeOffset));
}

ControlField1& LPDU::getControlField1() {
    pointAt(controlField1_, additionalInfoLength() + ControlField1Offset);
    return controlField1_;
}

bool LPDU::hasApdu() const {
    // Byte 1 must exist before additionalInfoLength reads it, so a telegram of 0 or 1 bytes gives
    // false instead of an exception.
    if (getSize() <= AdditionalInfoLengthOffset)
        return false;
    // Needs the TPCI octet and at least one byte after it. With n = 0, an 11-byte telegram is the
    // shortest that passes.
    return getRemainingSize(additionalInfoLength() + ApduOffset) >= 2;
}

Buffer LPDU::getApdu(bool copy) const {
    const std::size_t offset = additionalInfoLength() + ApduOffset;
    if (offset >= getSize())
        throw OutOfBoundsException(OutOfBoundsCode);
    const Buffer apdu = getSubBuffer(offset);
    if (!copy)
        return apdu;
    // The copy owns its bytes, so it stays usable after the telegram's storage is gone; the view
    // does not.
    return Buffer(apdu.getBytes());
}

void LPDU::toProperties(utility::PropertyCollection& target) const {
    const std::size_t infoLength = additionalInfoLength();
    target.setProperty("additional_info_length", getByte(AdditionalInfoLengthOffset));

    // A telegram cut short lacks the parts that would start at or run past its end; they are left
    // out before their views are made, as a failed view would leave them out.
    const auto holds = [this](std::size_t offset) { return offset < getSize(); };
    const auto describeByteAt = [&](const std::string& prefix, AbstractProtocolFrame& field, std::size_t offset) {
        if (holds(offset)) {
            describePart(target, prefix, [&](utility::PropertyCollection& part) {
                pointAt(field, offset);
                field.toProperties(part);
            });
        }
    };
    // All n additional-information bytes must be present. For example, n = 3 in a 4-byte telegram
    // needs 5 bytes, so the part is skipped.
    if (AdditionalInfoOffset + infoLength <= getSize()) {
        describePart(target, "additional_info", [&](utility::PropertyCollection& part) {
            // When control field 1 is missing, the additional information is described with no
            // system broadcast flag.
            unsigned char systemBroadcast = NoSystemBroadcastFlag;
            if (holds(infoLength + ControlField1Offset)) {
                pointAt(controlField1_, infoLength + ControlField1Offset);
                systemBroadcast = controlField1_.getSystemBroadcastFlag();
            }
            AdditionalInfo info;
            info.assign(getSubBuffer(AdditionalInfoOffset, infoLength));
            info.toProperties(part, systemBroadcast);
        });
    }
    describeByteAt("npdu", npdu_, infoLength + NpduOffset);
    describeByteAt("tpdu", tpdu_, infoLength + ApduOffset);
    describePart(target, "apdu", [&](utility::PropertyCollection& part) {
        // createFromLpdu gives no frame when the telegram carries no APDU, so the apdu part stays
        // empty.
        if (const Buffer::Ptr apdu = Factory::createFromLpdu(*this, false))
            apdu->toProperties(part);
    });
    describeByteAt("control_field_1", controlField1_, infoLength + ControlField1Offset);
    describeByteAt("control_field_2", controlField2_, infoLength + ControlField2Offset);

    // These reads lie outside describePart. A telegram too short for the source or destination
    // therefore throws here, after the nested parts are already in target.
    target.setProperty(keys::FrameName, std::string("LPDU"));
    target.setProperty(keys::FrameProtocol, KnxProtocol);
    target.setProperty("message_code", getByte(MessageCodeOffset));
    target.setProperty("source", getUInt16(infoLength + SourceOffset));
    target.setProperty("destination", getUInt16(infoLength + DestinationOffset));
    const std::string lengthError = vormek::knx::cemi::lengthError(getBytes());
    if (!lengthError.empty())
        target.setProperty(LengthErrorKey, lengthError);
    Buffer::toProperties(target);
}

std::size_t LPDU::additionalInfoLength() const {
    return getByte(AdditionalInfoLengthOffset);
}

// The method is const, yet it re-points the mutable sub-frames. The view is one byte long, so each
// sub-frame sees only its own octet.
void LPDU::pointAt(AbstractProtocolFrame& subFrame, std::size_t offset) const {
    subFrame.assign(getSubBuffer(offset, 1));
}

}  // namespace vormek::frame::knx
