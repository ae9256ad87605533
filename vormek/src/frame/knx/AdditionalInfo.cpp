/*
 * Describes the additional-info block of a KNX frame for display: a run of entries, each a type
 * byte, a length byte and that many data bytes. AdditionalInfo walks the block with a
 * GenericAdditionalInfo cursor, cutting it to each entry in turn and merging that entry's
 * properties under a numbered prefix. GenericAdditionalInfo describes one entry, using the free
 * functions to turn its type and data into text. Each text function accepts only its exact data
 * length and otherwise returns "<invalid>". The system broadcast value is passed down only to
 * choose the label of RF info.
 */
#include "frame/knx/AdditionalInfo.h"

#include "frame/FrameKeys.h"
#include "frame/knx/KnxFrameDescription.h"
#include "utility/LoggerFormatter.h"
#include "utility/PropertyAttributes.h"
#include "utility/PropertyCollection.h"

#include <fmt/format.h>
#include <utility>

namespace vormek::frame::knx {

namespace {

constexpr std::size_t BlockCapacity = 256;
// Each entry starts with a type byte and a length byte, and its data follows, so an entry takes
// length + 2 bytes.
constexpr std::size_t EntryHeaderSize = 2;
constexpr std::size_t TypeOffset = 0;
constexpr std::size_t LengthOffset = 1;

const std::string UnknownText = "<unknown>";
const std::string InvalidText = "<invalid>";

enum InfoType : unsigned char {
    PlInfo = 1,
    RfInfo = 2,
    BusmonitorStatus = 3,
    RelativeTimestamp = 4,
    TimeDelay = 5,
    ExtendedRelativeTimestamp = 6,
};

// The data bytes of an entry, as many as its length byte announces.
Buffer entryData(const Buffer& entry) {
    return entry.getSubBuffer(EntryHeaderSize, entry.getByte(LengthOffset));
}

// The match is exact, so an entry with more data than its type uses also shows "<invalid>".
bool hasLength(const Buffer& entry, unsigned char required) {
    return entry.getByte(LengthOffset) == required;
}

// Reads count bytes from the front, most significant first: 01 02 gives 258; at most 4 bytes are
// read here, which fit an unsigned int.
unsigned int bigEndian(const Buffer& data, std::size_t count) {
    unsigned int value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | data.getByte(i);
    return value;
}

}  // namespace

AdditionalInfo::AdditionalInfo() : AbstractProtocolFrame(0, BlockCapacity) {}

void AdditionalInfo::toProperties(utility::PropertyCollection& target) const {
    toProperties(target, NoSystemBroadcastFlag);
}

void AdditionalInfo::toProperties(utility::PropertyCollection& target, unsigned char systemBroadcast) const {
    Buffer::toProperties(target);
    target.setProperty(keys::FrameName, std::string("AdditionalInfo"));
    target.setProperty(keys::FrameProtocol, KnxProtocol);

    GenericAdditionalInfo cursor;
    cursor.assign(*this);
    std::size_t offset = 0;
    unsigned int count = 0;
    // The loop stops once the remaining bytes no longer hold a whole entry. Example: the block 04
    // 02 00 2A 05 04 00 00 00 07 yields "0_info" (4 bytes, "Ticks=00042") and then "1_info" (6
    // bytes, "Counter=7").
    while (cursor.isValid()) {
        const std::size_t entrySize = cursor.getByte(LengthOffset) + EntryHeaderSize;
        // Cut so that the entry's toProperties and the text functions see only this entry's bytes.
        cursor.setSize(entrySize);
        // The prefix counts from 0, while the description counts from 1.
        const std::string prefix = fmt::format("{}_info", count);
        utility::setDescription(target, prefix, fmt::format("{}. Info", count + 1));
        ++count;
        utility::PropertyCollection entry;
        cursor.toProperties(entry, systemBroadcast);
        offset += entrySize;
        cursor.assign(getSubBuffer(offset));
        target.merge("", prefix, std::move(entry), false);
    }
    if (count > 0)
        target.setProperty("#_info", count);
}

GenericAdditionalInfo::GenericAdditionalInfo() : AbstractProtocolFrame(EntryHeaderSize, BlockCapacity) {}

bool GenericAdditionalInfo::isValid() const {
    // The first test guards the read of the length byte; for example, 5 bytes with a length byte
    // of 4 need 6 and fail.
    return getSize() >= EntryHeaderSize && getSize() >= getByte(LengthOffset) + EntryHeaderSize;
}

void GenericAdditionalInfo::setData(const Buffer& data) {
    // The length byte is written from the data's size, then the data goes in from offset 2.
    setByte(LengthOffset, static_cast<unsigned char>(data.getSize()));
    setBuffer(EntryHeaderSize, data);
}

void GenericAdditionalInfo::toProperties(utility::PropertyCollection& target) const {
    toProperties(target, NoSystemBroadcastFlag);
}

void GenericAdditionalInfo::toProperties(utility::PropertyCollection& target, unsigned char systemBroadcast) const {
    Buffer::toProperties(target);
    target.setProperty(keys::FrameName, std::string("GenericAdditionalInfo"));
    target.setProperty(keys::FrameProtocol, KnxProtocol);
    target.setProperty("type", getByte(TypeOffset));
    target.setProperty("type:description", getAdditionalInfoTypeText(getByte(TypeOffset)));
    target.setProperty("length", getByte(LengthOffset));
    // The value stays empty; the readable text goes into the description.
    target.setProperty("info", std::string());
    target.setProperty("info:description", getAdditionalInfoText(*this, systemBroadcast));
}

std::string getAdditionalInfoTypeText(unsigned char type) {
    switch (type) {
    case PlInfo:
        return "PL Info";
    case RfInfo:
        return "RF Info";
    case BusmonitorStatus:
        return "Busmonitor Status";
    case RelativeTimestamp:
        return "Relative Timestamp";
    case TimeDelay:
        return "Time Delay";
    case ExtendedRelativeTimestamp:
        return "Extended Relative Timestamp";
    default:
        return UnknownText;
    }
}

std::string getAdditionalInfoText(const Buffer& entry, unsigned char systemBroadcast) {
    switch (entry.getByte(TypeOffset)) {
    case PlInfo: {
        if (!hasLength(entry, 2))
            return InvalidText;
        const Buffer data = entryData(entry);
        // Example: 01 02 12 34 gives "PL DoA=12 34".
        return fmt::format("PL DoA={:02X} {:02X}", data.getByte(0), data.getByte(1));
    }
    case RfInfo:
        return getRfInfoText(entry, systemBroadcast);
    case BusmonitorStatus:
        return getBusmonitorStatusText(entry);
    case RelativeTimestamp:
        return hasLength(entry, 2) ? fmt::format("Ticks={:05}", bigEndian(entryData(entry), 2)) : InvalidText;
    case TimeDelay:
        return getTimeDelayText(entry);
    case ExtendedRelativeTimestamp:
        return hasLength(entry, 4) ? fmt::format("Ticks={:010}", bigEndian(entryData(entry), 4)) : InvalidText;
    default:
        return UnknownText;
    }
}

std::string getRfInfoText(const Buffer& entry, unsigned char systemBroadcast) {
    if (!hasLength(entry, 8))
        return InvalidText;
    const Buffer data = entryData(entry);
    const unsigned char rfInfo = data.getByte(0);
    // 0 gives "SN", 1 gives "DO", and any other value gives "DO/SN".
    const char* label = systemBroadcast == 0 ? "SN" : systemBroadcast == 1 ? "DO" : "DO/SN";
    // Data bytes 1 to 6 are shown as hex and byte 7 as LFN. Bit 1 of byte 0 picks the battery text
    // and bit 0 the direction: 0x03 gives "Bat=Ok Dir=Uni".
    return fmt::format("{}={} LFN={} Bat={} Dir={}", label, utility::bytesToHexString(data.getBytes(1, 6)),
                       data.getByte(7), (rfInfo & 0x02) ? "Ok" : "Weak", (rfInfo & 0x01) ? "Uni" : "Bi");
}

std::string getBusmonitorStatusText(const Buffer& entry) {
    if (!hasLength(entry, 1))
        return InvalidText;
    const unsigned char status = entryData(entry).getByte(0);
    // The low three bits are the sequence number, and bits 7 down to 3 each add a letter when set:
    // 0x85 gives "Seq=5 F".
    return fmt::format("Seq={}{}{}{}{}{}", status & 0x07, (status & 0x80) ? " F" : "", (status & 0x40) ? " B" : "",
                       (status & 0x20) ? " P" : "", (status & 0x10) ? " O" : "", (status & 0x08) ? " L" : "");
}

std::string getTimeDelayText(const Buffer& entry) {
    if (!hasLength(entry, 4))
        return InvalidText;
    // Example: 00 00 01 00 gives "Counter=256".
    return fmt::format("Counter={}", bigEndian(entryData(entry), 4));
}

}  // namespace vormek::frame::knx
