/*
 * Checks and describes object-server frames, both plain and behind a TCP header, and decodes the
 * item lists in a service's data area. serviceToProperties and serviceTcpToProperties write the
 * frame's fields and then set frame.name to the service name. itemsToProperties looks a service
 * code up in a fixed table, which picks one decoder and the field names the schema lists. The list
 * decoders share listToProperties. It walks variable-length items one after another, each sized by
 * its own length, and adds readable texts per item.
 */
#include "describe/KivoDecoding.h"

#include "describe/KivoTexts.h"
#include "describe/ProtocolId.h"
#include "frame/FrameKeys.h"
#include "frame/FrameView.h"
#include "frame/kivo/KivoItems.h"
#include "frame/kivo/KivoService.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Types.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace vormek::frame::kivo {

namespace {

// getServiceCodes keeps a code only when its service name differs from this text.
const std::string UnknownService = "Unknown Kivo Service";

// Values checkServiceTcp expects: the header-size byte at offset 0, the version byte at offset 1
// and the 16-bit service type at offset 2. The embedded service is checked from offset 10.
constexpr unsigned char TcpHeaderSize = 6;
constexpr unsigned char TcpVersion = 0x20;
constexpr unsigned short TcpServiceType = 0xF080;
constexpr std::size_t EmbeddedOffset = 10;

// One value per decoder branch in itemsToProperties.
enum class Decoding {
    ServerItems,
    Filter,
    SetDatapointValues,
    ErrorCode,
    DatapointDescriptions,
    DescriptionStrings,
    DatapointValues,
    ParameterBytes
};

struct ServiceItems {
    // Selects the branch of itemsToProperties for the service.
    Decoding decoding;
    // An answer without items carries an error code in place of the list.
    bool errorCodeWhenEmpty;
    // The field names getItemFieldNames returns; a "#" name stands for a counted run of elements.
    std::vector<std::string> fieldNames;
};

// The services whose data area gets decoded. The set replies 0x82, 0x86 and 0x88 carry one
// error-code byte alike.
const std::map<unsigned char, ServiceItems>& serviceItems() {
    // Built once on first call and only read afterwards. Example: 0x85 with items decodes
    // datapoint values, but with zero items only its error code.
    static const std::map<unsigned char, ServiceItems>* const table = new std::map<unsigned char, ServiceItems>{
        {0x02, {Decoding::ServerItems, false, {"#_item"}}},
        {0x05, {Decoding::Filter, false, {"filter"}}},
        {0x06, {Decoding::SetDatapointValues, false, {"#_dp"}}},
        {0x81, {Decoding::ServerItems, true, {"error_code", "#_item"}}},
        {0x82, {Decoding::ErrorCode, false, {"error_code"}}},
        {0x83, {Decoding::DatapointDescriptions, true, {"error_code", "#_dp"}}},
        {0x84, {Decoding::DescriptionStrings, true, {"error_code", "#_dp"}}},
        {0x85, {Decoding::DatapointValues, true, {"error_code", "#_dp"}}},
        {0x86, {Decoding::ErrorCode, false, {"error_code"}}},
        {0x87, {Decoding::ParameterBytes, true, {"error_code", "#_byte"}}},
        {0x88, {Decoding::ErrorCode, false, {"error_code"}}},
        {0xC1, {Decoding::DatapointValues, false, {"#_dp"}}},
        {0xC2, {Decoding::ServerItems, false, {"#_item"}}},
    };
    return *table;
}

// The key that holds the item count, the suffix after the item number in each element key, and the
// label text after the 1-based item number.
struct ListKind {
    const char* countKey;
    const char* suffix;
    const char* label;
};

const ListKind Datapoints{"#_dp", "_dp", ". Datapoint"};
const ListKind Items{"#_item", "_item", ". Item"};

// Writes the count, then item by item: the label, the item's own keys and the keys addTexts adds,
// all under "<n><suffix>.". Stops with the frame layer's exception at the first item the data lacks.
template <class Item>
void listToProperties(utility::PropertyCollection& target, const Buffer& data, unsigned short count,
                      const ListKind& kind,
                      const std::function<void(utility::PropertyCollection&, const Item&, unsigned short)>& addTexts) {
    target.setProperty(kind.countKey, Poco::UInt16(count));
    std::size_t offset = 0;
    for (unsigned short n = 0; n < count; ++n) {
        // offset is the sum of the lengths of the items already read; items of 5 and 7 bytes put
        // the third item at offset 12. std::min keeps the sub-buffer start within the data.
        Item item = viewAs<Item>(data.getSubBuffer(std::min(offset, data.getSize())));
        const std::size_t itemSize = item.getItemLength();
        // Narrows the view to the item's own length before the item is described.
        item.setSize(itemSize);
        // Keys count from 0 and labels from 1, so element 0 is keyed "0_dp" and labelled "1.
        // Datapoint".
        const std::string element = std::to_string(n) + kind.suffix;
        utility::setDescription(target, element, std::to_string(n + 1) + kind.label);
        // Each item is described into a fresh collection. Its keys are then merged under the
        // element prefix and cannot collide with other items' keys.
        utility::PropertyCollection child;
        item.toProperties(child);
        addTexts(child, item, n);
        target.merge("", element, std::move(child), false);
        offset += itemSize;
    }
}

// Latin-1 text as UTF-8: every byte from 0x80 on becomes two bytes.
std::string latin1ToUtf8(const std::string& latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // The lead byte is 0xC0 plus the top two bits and the continuation byte is 0x80 plus
            // the low six. For example, 0xE9 gives 0xC3 0xA9, so the lead byte is only ever 0xC2
            // or 0xC3.
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

}  // namespace

bool checkService(const Buffer& frame) {
    return isWellFormed(frame);
}

// Returns 0 when the frame is valid. It returns 1 for a wrong header-size byte, for any exception,
// or for an embedded service that fails checkService. It returns 2 for a wrong version, 3 for a
// wrong service type, and 4 when the frame is shorter than the length in bytes 4 and 5.
int checkServiceTcp(const AbstractProtocolFrame& frame) {
    try {
        if (frame.getByte(0) != TcpHeaderSize)
            return 1;
        if (frame.getByte(1) != TcpVersion)
            return 2;
        if (frame.getUInt16(2) != TcpServiceType)
            return 3;
        if (frame.getSize() < frame.getUInt16(4))
            return 4;
        return checkService(frame.getSubBuffer(EmbeddedOffset)) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

bool isServiceTcp(const Buffer& frame) {
    // The minimum-size test runs first, so a short buffer is rejected before the TCP view is
    // built.
    return frame.getSize() >= KivoServiceTCP::minimumSize && checkServiceTcp(viewAs<KivoServiceTCP>(frame)) == 0;
}

std::string getServiceName(unsigned int serviceCode) {
    // Only the low byte selects the name, so 0x1C1 and 0xC1 give the same name.
    return getSubServiceName(static_cast<unsigned char>(serviceCode & 0xFF));
}

std::vector<unsigned char> getServiceCodes() {
    std::vector<unsigned char> codes;
    // The counter is unsigned int so that code <= 0xFF can become false; an unsigned char would
    // wrap to 0 and the loop would never end.
    for (unsigned int code = 0; code <= 0xFF; ++code) {
        if (getServiceName(code) != UnknownService)
            codes.push_back(static_cast<unsigned char>(code));
    }
    return codes;
}

void serviceToProperties(utility::PropertyCollection& target, const KivoService& frame) {
    frame.toProperties(target);
    // Written after the frame's own fields, so the service name replaces any frame.name the frame
    // class set.
    target.setProperty(keys::FrameName, getServiceName(frame.getSubService()));
}

void serviceTcpToProperties(utility::PropertyCollection& target, const KivoServiceTCP& frame) {
    frame.toProperties(target);
    utility::PropertyCollection embedded;
    // The embedded service is described on its own, merged into target, and its name then written
    // over the TCP frame's name. frame.protocol is set last, so it names the TCP form whatever the
    // embedded description wrote.
    serviceToProperties(embedded, viewAs<KivoService>(frame.getData()));
    target.merge("", "", embedded, false);
    target.setProperty(keys::FrameName, embedded.getProperty(keys::FrameName));
    target.setProperty(keys::FrameProtocol, protocol_names::KivoTcp);
}

std::vector<std::string> getItemFieldNames(unsigned char serviceCode) {
    const auto found = serviceItems().find(serviceCode);
    // An unknown code gives an empty list, and itemsToProperties writes nothing for that code.
    return found == serviceItems().end() ? std::vector<std::string>{} : found->second.fieldNames;
}

void itemsToProperties(utility::PropertyCollection& target, unsigned char serviceCode, unsigned short startItem,
                       unsigned short numberOfItems, const std::vector<unsigned char>& data) {
    const auto found = serviceItems().find(serviceCode);
    if (found == serviceItems().end())
        return;
    const Buffer bytes(data);
    // For services flagged errorCodeWhenEmpty, zero items means the data holds an error code. For
    // example, 0x83 with numberOfItems 0 writes error_code from byte 0 instead of datapoint
    // descriptions.
    if (found->second.errorCodeWhenEmpty && numberOfItems == 0) {
        errorCodeToProperties(target, bytes);
        return;
    }
    switch (found->second.decoding) {
    case Decoding::ServerItems: serverItemsToProperties(target, bytes, numberOfItems); break;
    case Decoding::Filter: filterToProperties(target, bytes); break;
    case Decoding::SetDatapointValues: setDatapointValuesToProperties(target, bytes, numberOfItems); break;
    case Decoding::ErrorCode: errorCodeToProperties(target, bytes); break;
    case Decoding::DatapointDescriptions: datapointDescriptionsToProperties(target, bytes, numberOfItems); break;
    case Decoding::DescriptionStrings: descriptionStringsToProperties(target, bytes, startItem, numberOfItems); break;
    case Decoding::DatapointValues: datapointValuesToProperties(target, bytes, numberOfItems); break;
    case Decoding::ParameterBytes: parameterBytesToProperties(target, bytes, startItem, numberOfItems); break;
    }
}

void datapointDescriptionsToProperties(utility::PropertyCollection& target, const Buffer& data,
                                       unsigned short count) {
    listToProperties<DatapointDescriptionItem>(
        target, data, count, Datapoints, [](utility::PropertyCollection& child, const DatapointDescriptionItem& item, unsigned short) {
            child.setProperty("value_type:description", getValueTypeText(item.getValueType()));
            child.setProperty("config_flags:description", getConfigFlagsText(item.getConfigFlags()));
            child.setProperty("dpt:description", getDptName(item.getDpt()));
        });
}

void datapointValuesToProperties(utility::PropertyCollection& target, const Buffer& data, unsigned short count) {
    listToProperties<DatapointValueItem>(
        target, data, count, Datapoints, [](utility::PropertyCollection& child, const DatapointValueItem& item, unsigned short) {
            child.setProperty("state:description", getDatapointStateText(item.getState()));
        });
}

void descriptionStringsToProperties(utility::PropertyCollection& target, const Buffer& data,
                                    unsigned short startItem, unsigned short count) {
    listToProperties<DescriptionStringItem>(
        target, data, count, Datapoints,
        [startItem](utility::PropertyCollection& child, const DescriptionStringItem& item, unsigned short n) {
            // Ids continue from startItem, so with startItem 10 the third string (n 2) gets id 12.
            // The sum is narrowed to 16 bits.
            child.setProperty("id", Poco::UInt16(startItem + n));
            // The text starts after the item's fixed part (minimumSize bytes), runs for the item's
            // string length and is converted from Latin-1 for display.
            child.setProperty("description:description",
                              latin1ToUtf8(item.getString(DescriptionStringItem::minimumSize, item.getStringLength())));
        });
}

void serverItemsToProperties(utility::PropertyCollection& target, const Buffer& data, unsigned short count) {
    listToProperties<ServerItem>(target, data, count, Items,
                                 [](utility::PropertyCollection& child, const ServerItem& item, unsigned short) {
                                     child.setProperty("id:description", getServerItemName(item.getId()));
                                 });
}

void setDatapointValuesToProperties(utility::PropertyCollection& target, const Buffer& data, unsigned short count) {
    listToProperties<SetDatapointValueItem>(
        target, data, count, Datapoints, [](utility::PropertyCollection& child, const SetDatapointValueItem& item, unsigned short) {
            child.setProperty("command:description", getDatapointCommandText(item.getCommand()));
        });
}

void parameterBytesToProperties(utility::PropertyCollection& target, const Buffer& data, unsigned short,
                                unsigned short count) {
    // Plain bytes have no length field, so byte n is read at offset n. Keys run "0_byte",
    // "1_byte", … with labels starting at "1. Byte".
    target.setProperty("#_byte", Poco::UInt16(count));
    for (unsigned short n = 0; n < count; ++n) {
        const Poco::UInt8 value = data.getByte(n);
        const std::string element = std::to_string(n) + "_byte";
        utility::setDescription(target, element, std::to_string(n + 1) + ". Byte");
        target.setProperty(element, value);
    }
}

void errorCodeToProperties(utility::PropertyCollection& target, const Buffer& data) {
    // Only the first byte of the data is read, whatever its length. The number goes under
    // error_code and its text under error_code:description.
    const Poco::UInt32 code = data.getByte(0);
    target.setProperty("error_code", code);
    target.setProperty("error_code:description", getErrorText(code));
}

void filterToProperties(utility::PropertyCollection& target, const Buffer& data) {
    // As with the error code, only byte 0 is read; it is stored with its text under the filter
    // keys.
    const Poco::UInt32 filter = data.getByte(0);
    target.setProperty("filter", filter);
    target.setProperty("filter:description", getFilterText(filter));
}

}  // namespace vormek::frame::kivo
