/*
 * Recognises and describes cEMI transport-layer messages. Every offset after the additional
 * information shifts by its length L from byte 1. isValid checks only the size and the message
 * code. toProperties describes the header, additional information, NPDU and APDU in that order,
 * and hands the APDU to the APDU frame factory.
 */
#include "frame/knx/Transport.h"

#include "frame/FrameKeys.h"
#include "frame/knx/AdditionalInfo.h"
#include "frame/knx/Factory.h"
#include "frame/knx/KnxFrameDescription.h"
#include "utility/PropertyCollection.h"

#include <utility>

namespace vormek::frame::knx {

namespace {

constexpr std::size_t MessageCodeOffset = 0;
constexpr std::size_t AdditionalInfoLengthOffset = 1;
constexpr std::size_t AdditionalInfoOffset = 2;
// Offsets after the additional information.
constexpr std::size_t NpduOffset = 8;
constexpr std::size_t ApduOffset = 9;
// Offset 9 plus one byte: the TPCI of a message with no additional information.
constexpr std::size_t MinimumValidSize = 10;

bool isTransportMessageCode(unsigned char code) {
    // Connected and individual requests and indications.
    return code == 0x41 || code == 0x4A || code == 0x89 || code == 0x94;
}

bool isConnected(unsigned char code) {
    // These connected codes make "tpdu.numbered" 1.
    return code == 0x41 || code == 0x89;
}

}  // namespace

Transport::Transport(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {}

Transport::~Transport() = default;

bool Transport::isValid() const {
    return getSize() >= MinimumValidSize && isTransportMessageCode(getByte(MessageCodeOffset));
}

bool Transport::hasApdu() const {
    try {
        // With L = 0, a 10-byte message has one byte from offset 9 and no APDU, while an 11-byte
        // one has two. Any exception from reading gives false.
        return getRemainingSize(getByte(AdditionalInfoLengthOffset) + ApduOffset) >= 2;
    } catch (...) {
        return false;
    }
}

void Transport::toProperties(utility::PropertyCollection& target) const {
    const unsigned char messageCode = getByte(MessageCodeOffset);
    target.setProperty(keys::FrameName, std::string("Transport"));
    target.setProperty(keys::FrameProtocol, KnxProtocol);
    target.setProperty("message_code", messageCode);
    const std::size_t infoLength = getByte(AdditionalInfoLengthOffset);
    target.setProperty("additional_info_length", static_cast<unsigned char>(infoLength));

    // If the additional information cannot be read or parsed, it is left out and the rest is still
    // described.
    try {
        utility::PropertyCollection part;
        AdditionalInfo info;
        info.assign(getSubBuffer(AdditionalInfoOffset, infoLength));
        info.toProperties(part);
        target.merge("", "additional_info", std::move(part), false);
        target.setAttributes(part.getAttributes());
    } catch (...) {
    }
    // Fixed at 0; the TPCI octet is not decoded.
    target.setProperty("tpdu.data_control_flag", 0);
    target.setProperty("tpdu.numbered", isConnected(messageCode) ? 1 : 0);
    describePart(target, "npdu", [&](utility::PropertyCollection& part) {
        // npdu_ is mutable and re-pointed on each call, which lets the const method use it.
        npdu_.assign(getSubBuffer(infoLength + NpduOffset, 1));
        npdu_.toProperties(part);
    });
    // Without two bytes at 9 + L there is no "apdu" part. If the factory returns null, the part
    // stays empty.
    if (hasApdu()) {
        describePart(target, "apdu", [&](utility::PropertyCollection& part) {
            const Buffer apdu = getSubBuffer(infoLength + ApduOffset);
            if (const Buffer::Ptr frame = Factory::create(apdu, false))
                frame->toProperties(part);
        });
    }
    // "frame.data" and "frame.size" come last, over the whole message.
    Buffer::toProperties(target);
}

}  // namespace vormek::frame::knx
