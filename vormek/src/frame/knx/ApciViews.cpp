/*
 * Implements the two generic APCI views as thin wrappers over the ApduBits helpers. The
 * constructors require two bytes and getApci reads the APCI through them. init owns the bytes
 * before writing APCI 0, and toProperties describes the name, "apci" and the bytes after the APCI
 * octets.
 */
#include "frame/knx/ApciViews.h"

#include "frame/OwnBytes.h"
#include "frame/knx/ApduBits.h"
#include "frame/knx/KnxFrameDescription.h"

namespace vormek::frame::knx {

namespace {
// The APCI octets are bytes 0 and 1, so "data" starts at byte 2.
constexpr std::size_t DataOffset = 2;
}

APCILong::APCILong(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    // This throws before any byte is read, so getApci can always read bytes 0 and 1.
    requireSize(minimumSize);
}

unsigned short APCILong::getApci() const {
    return readLongApci(*this);
}

void APCILong::init() {
    AbstractProtocolFrame::init();
    // This must come before the write, so that a view never changes the caller's bytes.
    ownBytesBeforeWriting(*this);
    writeLongApci(*this, 0);
}

void APCILong::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, KnxProtocol, "APCILong");
    describeField(target, "apci", [this] { return getApci(); });
    // For a 2-byte APDU, "data" is empty.
    describeField(target, "data", [this] { return getBytesValue(DataOffset); });
}

APCIShort::APCIShort(const unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(const_cast<unsigned char*>(data), length, view) {
    requireSize(minimumSize);
}

unsigned short APCIShort::getApci() const {
    return readShortApci(*this);
}

void APCIShort::init() {
    AbstractProtocolFrame::init();
    ownBytesBeforeWriting(*this);
    writeShortApci(*this, 0);
}

void APCIShort::toProperties(utility::PropertyCollection& target) const {
    Buffer::toProperties(target);
    describeName(target, KnxProtocol, "APCIShort");
    describeField(target, "apci", [this] { return getApci(); });
    // Gives the six low bits of byte 1, for example 0x81 gives 1; "data" then repeats the bytes
    // from byte 2 on.
    describeField(target, "data_short", [this] { return readShortApciData(*this); });
    describeField(target, "data", [this] { return getBytesValue(DataOffset); });
}

}  // namespace vormek::frame::knx
