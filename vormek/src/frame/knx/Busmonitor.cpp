/*
 * Reads a cEMI bus-monitor message: message code, additional-information length, the block, then
 * the raw telegram. toProperties picks radio frame, L_Data, acknowledgement, poll or invalid and
 * describes the choice into a PropertyCollection. A radio frame is chosen when the bytes after the
 * block form a valid Rf; the other cases follow from the control byte. Every accessor recomputes
 * its offset from the block length and the extended-frame bit on each call, and points a member
 * sub-frame at the message bytes, so results follow the bytes as they are now. setAdditionalInfo
 * rewrites the block in place and moves the telegram behind it.
 */
#include "frame/knx/Busmonitor.h"

#include "frame/FrameException.h"
#include "frame/FrameKeys.h"
#include "frame/knx/AdditionalInfo.h"
#include "frame/knx/Factory.h"
#include "frame/knx/KnxFrameDescription.h"
#include "frame/knx/Rf.h"
#include "utility/PropertyCollection.h"

#include <cstring>
#include <utility>

namespace vormek::frame::knx {

namespace {

constexpr std::size_t MessageCodeOffset = 0;
constexpr std::size_t AdditionalInfoLengthOffset = 1;
constexpr std::size_t AdditionalInfoOffset = 2;
constexpr std::size_t MinimumValidSize = 3;
// The default message is message code, length 0 and one byte after the block.
constexpr std::size_t DefaultSize = 3;
constexpr std::size_t DefaultCapacity = 256;
// The length byte cannot hold a larger block.
constexpr std::size_t LargestBlock = 255;
// Offsets in the cEMI L_Data layout, which getFieldOffset maps.
constexpr std::size_t ControlByteOffset = 2;
// Offsets after the additional information, of a standard frame (an extended frame adds one).
constexpr std::size_t SourceOffset = 3;
// The destination follows the two source bytes.
constexpr std::size_t DestinationOffset = 5;
constexpr std::size_t NpduOffset = 7;
// The TPDU follows the byte that holds routing and length.
constexpr std::size_t TpduOffset = 8;
// TPCI, at least one more byte, checksum.
constexpr std::size_t ShortestApdu = 3;

const std::string AdditionalInfoKey = "additional_info";
const std::string AdditionalInfoLengthKey = "additional_info_length";
const std::string MessageCodeKey = "message_code";
const std::string FrameFormatKey = "frame_format";
const std::string ChecksumKey = "checksum";

bool isBusmonitorMessageCode(unsigned char code) {
    // Only these four message codes pass isValid.
    return code == 0x10 || code == 0x2B || code == 0x2D || code == 0x2F;
}

bool isData(unsigned char control) {
    // Example: 0xBC & 0x53 = 0x10, a data telegram.
    return (control & 0x53) == 0x10;
}

bool isAck(unsigned char control) {
    // Example: 0xCC & 0x33 = 0x00, an acknowledgement; 0xF0 & 0x33 = 0x30, so a poll is never
    // taken for one.
    return (control & 0x33) == 0;
}

bool isPoll(unsigned char control) {
    return control == 0xF0;
}

// The additional information block described (with no system-broadcast bit at hand) into a fresh
// collection, merged under "additional_info"; the target's attributes become the block's.
void mergeAdditionalInfo(utility::PropertyCollection& target, const Buffer& block, bool overwrite) {
    AdditionalInfo info;
    info.assign(block);
    utility::PropertyCollection described;
    info.toProperties(described);
    // The radio path passes true so that its entries replace keys already written; the plain path
    // passes false.
    target.merge("", AdditionalInfoKey, std::move(described), overwrite);
    target.setAttributes(described.getAttributes());
}

}  // namespace

// No size or code check here; callers test isValid.
Busmonitor::Busmonitor(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {}

Busmonitor::Busmonitor() : AbstractProtocolFrame(DefaultSize, DefaultCapacity) {}

bool Busmonitor::isValid() const {
    // Only the size and the message code are tested, not whether the block length fits the size.
    return getSize() >= MinimumValidSize && isBusmonitorMessageCode(getByte(MessageCodeOffset));
}

void Busmonitor::toProperties(utility::PropertyCollection& target) const {
    target.setProperty(keys::FrameName, std::string("Busmonitor"));
    target.setProperty(keys::FrameProtocol, KnxProtocol);
    target.setProperty(MessageCodeKey, getByte(MessageCodeOffset));
    target.setProperty(AdditionalInfoLengthKey, getByte(AdditionalInfoLengthOffset));

    const std::size_t afterInfo = additionalInfoLength() + AdditionalInfoOffset;
    // Read only so that a message with no byte after its block fails here, before the size handed
    // to Rf below is computed.
    getByte(afterInfo);
    const Rf radio(getPointer(afterInfo), getSize() - afterInfo, true);
    // The radio test comes before the control byte is read, because a radio frame has no such byte
    // at that offset.
    if (radio.isValid()) {
        describeRadioFrame(target);
    } else {
        // The block is described before the frame format; a failure there is swallowed and the
        // format is still described.
        describeAdditionalInfo(target);
        const unsigned char control = controlByte();
        if (isData(control)) {
            describeDataFrame(target);
        } else if (isAck(control)) {
            target.setProperty(FrameFormatKey, std::string("l_ack"));
            target.setProperty("l_ack_type", control);
        } else if (isPoll(control)) {
            target.setProperty(FrameFormatKey, std::string("l_poll"));
        } else {
            target.setProperty(FrameFormatKey, std::string("l_invalid"));
        }
    }
    // The base keys come last: "frame.data" and "frame.size".
    Buffer::toProperties(target);
}

void Busmonitor::describeAdditionalInfo(utility::PropertyCollection& target) const {
    try {
        // For example, a length byte pointing past the end makes getSubBuffer throw;
        // "additional_info" is then left out.
        mergeAdditionalInfo(target, getSubBuffer(AdditionalInfoOffset, additionalInfoLength()), false);
    } catch (...) {
    }
}

void Busmonitor::describeRadioFrame(utility::PropertyCollection& target) const {
    const std::size_t afterInfo = additionalInfoLength() + AdditionalInfoOffset;
    const Rf radio(getPointer(afterInfo), getSize() - afterInfo, true);
    // The radio frame describes itself first; the keys below then replace or remove parts of that
    // description.
    radio.toProperties(target);

    // This message's own entries, then the radio entry of the re-packed frame.
    const Busmonitor repacked = radio.toBusmonitor();
    std::vector<unsigned char> block = getBytes(AdditionalInfoOffset, additionalInfoLength());
    const std::vector<unsigned char> radioEntry =
        repacked.getBytes(AdditionalInfoOffset, repacked.additionalInfoLength());
    block.insert(block.end(), radioEntry.begin(), radioEntry.end());
    // Example: 4 bytes of own entries and a repacked entry of 8 bytes give a 12-byte block, so the
    // length is stored as unsigned int.
    mergeAdditionalInfo(target, Buffer(block), true);
    target.setProperty(AdditionalInfoLengthKey, static_cast<unsigned int>(block.size()));
    target.removeProperty(ChecksumKey);
    // Written again after the radio description, so this message's own code is what is shown.
    target.setProperty(MessageCodeKey, getByte(MessageCodeOffset));
}

void Busmonitor::describeDataFrame(utility::PropertyCollection& target) const {
    target.setProperty(FrameFormatKey, std::string("l_data"));
    const ControlField1& controlField1 = getControlField1();
    target.setProperty("control_field_1.frame_type_flag", controlField1.getFrameType());
    target.setProperty("control_field_1.repeat_flag", controlField1.getRepeatFlag());
    target.setProperty("control_field_1.priority", controlField1.getPriority());

    // Only the block length here: the L_Data offsets below already count the two header bytes.
    const std::size_t afterInfo = additionalInfoLength();
    const bool extended = isExtendedFrame();
    if (extended) {
        describePart(target, "control_field_2", [&](utility::PropertyCollection& part) {
            pointAt(controlField2_, afterInfo + ControlByteOffset + 1);
            controlField2_.toProperties(part);
        });
    } else {
        // In a standard frame one byte holds address type (bit 7), hop count (bits 6-4) and length
        // (bits 3-0); for example, 0xE1 gives 1, 6 and 1.
        const unsigned char routing = getNpdu().getByte(0);
        target.setProperty("control_field_2.destination_address_type", static_cast<unsigned char>(routing >> 7));
        target.setProperty("control_field_2.hop_count", static_cast<unsigned char>((routing >> 4) & 0x07));
    }
    target.setProperty("source", getSourceAddress());
    target.setProperty("destination", getDestinationAddress());
    const unsigned char length = getNpdu().getByte(0);
    // An extended frame's length byte is all length.
    target.setProperty("npdu.length", extended ? length : static_cast<unsigned char>(length & 0x0F));

    const std::size_t tpci = afterInfo + TpduOffset + extension();
    describePart(target, "tpdu", [&](utility::PropertyCollection& part) {
        pointAt(tpdu_, tpci);
        tpdu_.toProperties(part);
    });
    if (hasApdu()) {
        describePart(target, "apdu", [&](utility::PropertyCollection& part) {
            // The checksum is not part of the APDU.
            const Buffer apdu = getSubBuffer(tpci, getRemainingSize(tpci) - 1);
            // For a null result nothing is written into the part.
            if (const Buffer::Ptr frame = Factory::create(apdu, false))
                frame->toProperties(part);
        });
    }
    // The checksum is the message's last byte; an empty message gives 0.
    target.setProperty(ChecksumKey, getSize() == 0 ? static_cast<unsigned char>(0) : getByte(getSize() - 1));
}

std::size_t Busmonitor::getFieldOffset(std::size_t lDataOffset) const {
    const std::size_t offset = lDataOffset + additionalInfoLength();
    // A standard frame has no control field 2, so L_Data offsets from 4 on shift down by one; for
    // example, source offset 4 with a 3-byte block gives 4 + 3 - 1 = 6.
    return lDataOffset < 4 || isExtendedFrame() ? offset : offset - 1;
}

ControlField1& Busmonitor::getControlField1() const {
    // The reference stays valid, but the next call re-points the same member.
    pointAt(controlField1_, getFieldOffset(ControlByteOffset));
    return controlField1_;
}

unsigned short Busmonitor::getSourceAddress() const {
    return getUInt16(additionalInfoLength() + SourceOffset + extension());
}

unsigned short Busmonitor::getDestinationAddress() const {
    return getUInt16(additionalInfoLength() + DestinationOffset + extension());
}

NPDU& Busmonitor::getNpdu() const {
    pointAt(npdu_, additionalInfoLength() + NpduOffset + extension());
    return npdu_;
}

bool Busmonitor::isExtendedFrame() const {
    // Bit 7 clear means extended, for example 0x3C; 0xBC is standard.
    return (controlByte() & 0x80) == 0;
}

bool Busmonitor::isDataFrame() const {
    return isData(controlByte());
}

bool Busmonitor::isAckFrame() const {
    return isAck(controlByte());
}

bool Busmonitor::isPollFrame() const {
    return isPoll(controlByte());
}

bool Busmonitor::hasApdu() const {
    try {
        // getRemainingSize throws when the TPDU offset lies past the end; that counts as no APDU.
        return getRemainingSize(additionalInfoLength() + TpduOffset + extension()) >= ShortestApdu;
    } catch (...) {
        return false;
    }
}

void Busmonitor::setAdditionalInfo(const Buffer& block) {
    // The length byte holds at most 255.
    if (block.getSize() > LargestBlock)
        throw OutOfBoundsException(OutOfBoundsCode);
    const std::size_t oldEnd = AdditionalInfoOffset + additionalInfoLength();
    const std::vector<unsigned char> newBlock = block.getBytes();
    // The telegram is copied out before any write, because a growing block would otherwise
    // overwrite it.
    const std::vector<unsigned char> tail = getBytes(oldEnd);
    const std::size_t newSize = AdditionalInfoOffset + newBlock.size() + tail.size();
    if (newSize > getCapacity())
        throw OutOfBoundsException(OutOfBoundsCode);
    // The size is set before the copies, so getPointer accepts the new ranges; for example, size
    // 12 with an empty block and a 4-byte new block becomes 16.
    setSize(newSize);
    setByte(AdditionalInfoLengthOffset, static_cast<unsigned char>(newBlock.size()));
    if (!newBlock.empty())
        std::memcpy(getPointer(AdditionalInfoOffset, newBlock.size()), newBlock.data(), newBlock.size());
    if (!tail.empty())
        std::memcpy(getPointer(AdditionalInfoOffset + newBlock.size(), tail.size()), tail.data(), tail.size());
}

std::size_t Busmonitor::additionalInfoLength() const {
    // Read on every call rather than cached, so offsets follow setAdditionalInfo at once.
    return getByte(AdditionalInfoLengthOffset);
}

unsigned char Busmonitor::controlByte() const {
    // The control byte lies at block length + 2.
    return getByte(getFieldOffset(ControlByteOffset));
}

std::size_t Busmonitor::extension() const {
    return isExtendedFrame() ? 1 : 0;
}

void Busmonitor::pointAt(AbstractProtocolFrame& subFrame, std::size_t offset) const {
    // Each sub-frame is given a one-byte sub-buffer at offset, replacing what it held before; the
    // members are changed from const methods.
    subFrame.assign(getSubBuffer(offset, 1));
}

}  // namespace vormek::frame::knx
