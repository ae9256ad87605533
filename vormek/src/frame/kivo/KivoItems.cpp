/*
 * Turns the data area of a Kivo frame into one property collection per listed entry, for display.
 * describeItems reads the sub service and the item count from the frame, then picks one of five
 * entry classes for walk. walk views the entries back to back. Each entry's constructor checks
 * that its fixed header fits, and getItemLength adds the entry's length field to that header. The
 * view is cut to that length before toProperties runs, so the trailing value, data or description
 * field covers that entry alone. describeHead and describeId give the entries the same leading
 * fields.
 */
#include "frame/kivo/KivoItems.h"

#include "frame/FrameView.h"
#include "frame/kivo/KivoService.h"

namespace vormek::frame::kivo {

namespace {

const std::string Protocol = "kivo";

// Four of the five entry kinds keep a two-byte id at offset 0. DescriptionStringItem keeps its
// string length there instead and does not call describeId.
constexpr std::size_t IdOffset = 0;

void describeHead(utility::PropertyCollection& target, const AbstractProtocolFrame& item, const std::string& name) {
    // The qualified call reaches Buffer's own toProperties. An unqualified call would dispatch to
    // the entry's override, which calls describeHead again without end.
    item.Buffer::toProperties(target);
    AbstractProtocolFrame::describeName(target, Protocol, name);
}

void describeId(utility::PropertyCollection& target, const AbstractProtocolFrame& item) {
    AbstractProtocolFrame::describeField(target, "id", [&item] { return item.getUInt16(IdOffset); });
}

// Views each of count entries of the class in turn over the rest of the data area, cut to the
// entry's own length, and describes it.
template <class Item>
std::vector<utility::PropertyCollection> walk(const Buffer& dataArea, unsigned int count) {
    std::vector<utility::PropertyCollection> items;
    std::size_t offset = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // Constructing the entry over the rest of the area throws when fewer than the entry's
        // minimumSize bytes remain.
        Item item = viewAs<Item>(dataArea.getSubBuffer(offset));
        // A view's capacity is its size: an entry longer than the rest of the area throws here.
        const std::size_t length = item.getItemLength();
        // Without this cut, the fields read with getBytes(minimumSize) would run to the end of the
        // data area and take in the following entries. Example: two DatapointValueItems whose
        // length bytes are 2 and 1 measure 6 and 5 bytes; the first is cut to 6, and the second is
        // viewed from offset 6.
        item.setSize(length);
        items.emplace_back();
        item.toProperties(items.back());
        offset += length;
    }
    return items;
}

}  // namespace

DatapointDescriptionItem::DatapointDescriptionItem(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

unsigned char DatapointDescriptionItem::getValueType() const {
    return getByte(2);
}

unsigned char DatapointDescriptionItem::getConfigFlags() const {
    return getByte(3);
}

unsigned char DatapointDescriptionItem::getDpt() const {
    return getByte(4);
}

std::size_t DatapointDescriptionItem::getItemLength() const {
    // The entry has no length field, so every description is exactly 5 bytes.
    return minimumSize;
}

void DatapointDescriptionItem::toProperties(utility::PropertyCollection& target) const {
    describeHead(target, *this, "DatapointDescriptionItem");
    describeId(target, *this);
    describeField(target, "value_type", [this] { return getValueType(); });
    describeField(target, "config_flags", [this] { return getConfigFlags(); });
    describeField(target, "dpt", [this] { return getDpt(); });
}

DatapointValueItem::DatapointValueItem(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

unsigned char DatapointValueItem::getState() const {
    return getByte(2);
}

unsigned char DatapointValueItem::getLength() const {
    return getByte(3);
}

std::size_t DatapointValueItem::getItemLength() const {
    // A header of 4 plus the length byte, so an entry is 4 to 259 bytes; a length of 3 gives 7.
    return minimumSize + getLength();
}

void DatapointValueItem::toProperties(utility::PropertyCollection& target) const {
    describeHead(target, *this, "DatapointValueItem");
    describeId(target, *this);
    describeField(target, "state", [this] { return getState(); });
    describeField(target, "length", [this] { return getLength(); });
    // This covers exactly the value only once walk has cut the view; on an uncut view it reads
    // every byte after the header.
    describeField(target, "value", [this] { return getBytes(minimumSize); });
}

DescriptionStringItem::DescriptionStringItem(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

unsigned short DescriptionStringItem::getStringLength() const {
    // The length takes two bytes, so an entry can reach 2 + 65535 bytes, far beyond the
    // single-byte lengths of the other kinds.
    return getUInt16(0);
}

Buffer DescriptionStringItem::getDescription() const {
    return getSubBuffer(minimumSize);
}

std::size_t DescriptionStringItem::getItemLength() const {
    return minimumSize + getStringLength();
}

void DescriptionStringItem::toProperties(utility::PropertyCollection& target) const {
    describeHead(target, *this, "DescriptionStringItem");
    describeField(target, "string_length", [this] { return getStringLength(); });
    describeField(target, "description", [this] { return getBytes(minimumSize); });
}

ServerItem::ServerItem(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

unsigned short ServerItem::getId() const {
    return getUInt16(IdOffset);
}

unsigned char ServerItem::getDataLength() const {
    return getByte(2);
}

std::size_t ServerItem::getItemLength() const {
    // A data length of 4 gives a 7-byte entry.
    return minimumSize + getDataLength();
}

void ServerItem::toProperties(utility::PropertyCollection& target) const {
    describeHead(target, *this, "ServerItem");
    describeId(target, *this);
    describeField(target, "data_length", [this] { return getDataLength(); });
    describeField(target, "data", [this] { return getBytes(minimumSize); });
}

SetDatapointValueItem::SetDatapointValueItem(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    requireSize(minimumSize);
}

unsigned char SetDatapointValueItem::getCommand() const {
    return getByte(2);
}

unsigned char SetDatapointValueItem::getLength() const {
    return getByte(3);
}

std::size_t SetDatapointValueItem::getItemLength() const {
    return minimumSize + getLength();
}

void SetDatapointValueItem::toProperties(utility::PropertyCollection& target) const {
    describeHead(target, *this, "SetDatapointValueItem");
    describeId(target, *this);
    describeField(target, "command", [this] { return getCommand(); });
    describeField(target, "length", [this] { return getLength(); });
    describeField(target, "value", [this] { return getBytes(minimumSize); });
}

std::vector<utility::PropertyCollection> describeItems(const KivoService& frame) {
    // With a count of 0, walk returns an empty list without reading the data area, whatever it
    // holds.
    const unsigned int count = frame.getNumberOfItems();
    const Buffer dataArea = frame.getData();
    // Sub services carrying the same entry kind share a case: 0x02, 0xC2 and 0x81 all list server
    // items, and 0x85 and 0xC1 both list datapoint values. Sub services not listed here, such as
    // 0x01, give no entries.
    switch (frame.getSubService()) {
    case 0x02:
    case 0xC2:
    case 0x81:
        return walk<ServerItem>(dataArea, count);
    case 0x06:
        return walk<SetDatapointValueItem>(dataArea, count);
    case 0x83:
        return walk<DatapointDescriptionItem>(dataArea, count);
    case 0x84:
        return walk<DescriptionStringItem>(dataArea, count);
    case 0x85:
    case 0xC1:
        return walk<DatapointValueItem>(dataArea, count);
    default:
        return {};
    }
}

}  // namespace vormek::frame::kivo
