/*
 * Base frame over Buffer. It adds big-endian 16-, 32- and 48-bit field access with range checks,
 * and helpers that write a frame's description into a PropertyCollection. The describe helpers
 * turn a failing read into the placeholder "---" instead of passing the exception on, so one
 * unreadable field or sub-frame does not stop the rest of a description. isValid returns true and
 * init does nothing at this level.
 */
#include "frame/AbstractProtocolFrame.h"

#include "frame/FrameException.h"
#include "frame/FrameKeys.h"
#include "utility/PropertyCollection.h"

#include <utility>

namespace vormek::frame {

// Stored in place of a field that cannot be read or that lies past the frame's end.
const std::string AbstractProtocolFrame::UnreadableField = "---";

AbstractProtocolFrame::AbstractProtocolFrame(unsigned char* data, std::size_t length, bool view)
    : Buffer(data, length, view) {}

AbstractProtocolFrame::AbstractProtocolFrame(const std::vector<unsigned char>& bytes) : Buffer(bytes) {}

AbstractProtocolFrame::AbstractProtocolFrame(std::size_t size) : Buffer(size) {}

AbstractProtocolFrame::AbstractProtocolFrame(std::size_t size, std::size_t capacity) : Buffer(size, capacity) {}

AbstractProtocolFrame::AbstractProtocolFrame(const Buffer& other) : Buffer(other) {}

void AbstractProtocolFrame::toProperties(utility::PropertyCollection& properties) const {
    Buffer::toProperties(properties);
}

bool AbstractProtocolFrame::isValid() const {
    return true;
}

void AbstractProtocolFrame::init() {}

unsigned short AbstractProtocolFrame::getUInt16(std::size_t offset) const {
    checkRange(offset, 2);
    // Most significant byte first: bytes 12 34 give 0x1234. checkRange runs first, so a short
    // frame throws before any byte is read.
    return static_cast<unsigned short>((getByte(offset) << 8) | getByte(offset + 1));
}

void AbstractProtocolFrame::setUInt16(std::size_t offset, unsigned short value) {
    checkRange(offset, 2);
    setByte(offset, static_cast<unsigned char>(value >> 8));
    setByte(offset + 1, static_cast<unsigned char>(value));
}

unsigned int AbstractProtocolFrame::getUInt32(std::size_t offset) const {
    checkRange(offset, 4);
    unsigned int value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | getByte(offset + i);
    return value;
}

void AbstractProtocolFrame::setUInt32(std::size_t offset, unsigned int value) {
    checkRange(offset, 4);
    for (std::size_t i = 0; i < 4; ++i)
        setByte(offset + i, static_cast<unsigned char>(value >> (8 * (3 - i))));
}

unsigned long long AbstractProtocolFrame::getUInt48(std::size_t offset) const {
    checkRange(offset, 6);
    unsigned long long value = 0;
    // The top 16 bits of the 64-bit result stay zero.
    for (std::size_t i = 0; i < 6; ++i)
        value = (value << 8) | getByte(offset + i);
    return value;
}

void AbstractProtocolFrame::setUInt48(std::size_t offset, unsigned long long value) {
    checkRange(offset, 6);
    for (std::size_t i = 0; i < 6; ++i)
        setByte(offset + i, static_cast<unsigned char>(value >> (8 * (5 - i))));
}

void AbstractProtocolFrame::requireSize(std::size_t minimum) const {
    // The check is on the whole frame size, so callers pass the end offset of the furthest field
    // they need.
    if (getSize() < minimum)
        throw BufferTooSmallException(BufferTooSmallCode);
}

void AbstractProtocolFrame::describeName(utility::PropertyCollection& properties, const std::string& protocol,
                                         const std::string& name) {
    properties.setProperty(keys::FrameProtocol, Poco::Dynamic::Var(protocol));
    properties.setProperty(keys::FrameName, Poco::Dynamic::Var(name));
}

void AbstractProtocolFrame::describeField(utility::PropertyCollection& properties, std::string key,
                                          const std::function<Poco::Dynamic::Var()>& read) {
    Poco::Dynamic::Var value;
    try {
        // swap moves the result into value. An exception of any type leaves the placeholder in its
        // place.
        read().swap(value);
    } catch (...) {
        value = UnreadableField;
    }
    properties.setProperty(std::move(key), std::move(value));
}

void AbstractProtocolFrame::describeFieldWithin(utility::PropertyCollection& properties, std::string key,
                                                std::size_t end,
                                                const std::function<Poco::Dynamic::Var()>& read) const {
    // The read is skipped when the frame is shorter than end. For example, a field ending at 6 in
    // a 4-byte frame becomes "---" without calling read.
    if (getSize() < end)
        properties.setProperty(std::move(key), Poco::Dynamic::Var(UnreadableField));
    else
        describeField(properties, std::move(key), read);
}

void AbstractProtocolFrame::describeSubFrame(utility::PropertyCollection& properties, const std::string& key,
                                             const std::function<void(utility::PropertyCollection&)>& describe) {
    // Describes into a separate collection, so a failure midway leaves no partial keys in
    // properties; the whole sub-frame becomes "---" instead.
    utility::PropertyCollection sub;
    try {
        describe(sub);
    } catch (...) {
        properties.setProperty(key, Poco::Dynamic::Var(UnreadableField));
        return;
    }
    // Only a complete sub-description is merged under key.
    properties.merge("", key, std::move(sub), false);
}

}  // namespace vormek::frame
