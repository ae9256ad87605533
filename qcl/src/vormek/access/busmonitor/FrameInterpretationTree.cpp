/*
 * Builds the field tree of one telegram from its property collection. buildFrameTree picks a
 * builder by "frame.protocol". Each builder adds a top row and passes field names to
 * addFieldItems, which adds one row per value. For a sub-frame it calls buildGenericFrameTree
 * again with the field's key as prefix, so nested frames become nested rows. Keys inside a
 * sub-frame are the prefix and the field name joined by ".".
 */
#include "vormek/access/busmonitor/FrameInterpretationTree.h"

#include "core/NameCase.h"
#include "describe/KivoDecoding.h"
#include "describe/MessageCodes.h"
#include "utility/LoggerFormatter.h"
#include "utility/PropertyAttributes.h"

#include <Poco/NumberParser.h>
#include <Poco/Types.h>

namespace qcl {

namespace {

// FieldItem stores its three texts under these keys, and data() reads them back by column.
const std::string NameKey = "Name";
const std::string RawKey = "ValueRaw";
const std::string InterpretedKey = "ValueInterpreted";

std::string textOf(const vormek::utility::PropertyCollection& collection, const std::string& key)
{
    // Takes no default, so a missing key throws from the collection.
    return collection.getProperty(key).convert<std::string>();
}

std::string textOrEmpty(const vormek::utility::PropertyCollection& collection, const std::string& key)
{
    // A missing key gives the empty default instead of throwing.
    return collection.getProperty(key, std::string()).convert<std::string>();
}

std::string hexText(const Poco::Dynamic::Var& value)
{
    // Same flags that formatFieldValue passes for a field whose display mode is "hex".
    return vormek::utility::valueToString(value, true, false);
}

// The frame's top row: its size and all its bytes.
TreeItem::Ptr addFrameRow(const TreeItem::Ptr& parent, const std::string& name,
                          const vormek::utility::PropertyCollection& collection, const std::string& prefix)
{
    // Raw column is the frame size with " Byte(s)" added. Interpreted column is the text of the
    // frame's bytes.
    return makeFieldItem(parent, name, textOf(collection, joinPropertyKey(prefix, "frame.size")) + " Byte(s)",
                         vormek::utility::valueToString(collection.getProperty(joinPropertyKey(prefix, "frame.data"))));
}

// The data area of an object-server frame: hexadecimal byte texts separated by blanks, or bytes.
std::vector<unsigned char> kivoDataBytes(const Poco::Dynamic::Var& data)
{
    // Data that is not a string must already be a byte vector, or extract throws.
    if (!data.isString())
        return data.extract<std::vector<unsigned char>>();
    std::vector<unsigned char> bytes;
    const std::string text = data.extract<std::string>();
    std::string::size_type start = 0;
    // Splits at each single blank. For "0A 1B", the first pass reads "0A" (10) and the next "1B"
    // (27), then returns. An empty text or two blanks in a row give an empty piece, and parseHex
    // throws on it. A value above 0xFF keeps only its low byte.
    while (true) {
        const std::string::size_type blank = text.find(' ', start);
        const std::string piece = text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        bytes.push_back(static_cast<unsigned char>(Poco::NumberParser::parseHex(piece)));
        if (blank == std::string::npos)
            return bytes;
        start = blank + 1;
    }
}

}  // namespace

FieldItem::FieldItem(const std::string& name, const std::string& raw, const std::string& interpreted)
{
    setProperty("TreeItemType", std::string("FieldItem"));
    setProperty(NameKey, name);
    setProperty(RawKey, raw);
    setProperty(InterpretedKey, interpreted);
}

FieldItem::~FieldItem() = default;

QVariant FieldItem::data(int column) const
{
    // Index is the column: 0 name, 1 raw, 2 interpreted.
    static const std::string* const keys[] = {&NameKey, &RawKey, &InterpretedKey};
    if (column < 0 || column > 2)
        return {};
    // The constructor stores all three as std::string, so extract matches the stored type.
    return QString::fromStdString(getProperty(*keys[column]).extract<std::string>());
}

void buildFrameTree(const vormek::utility::PropertyCollection& collection, const TreeItem::Ptr& root)
{
    if (collection.isEmpty())
        return;
    // With no protocol the text is empty, and the collection goes to the generic builder under
    // that empty name.
    const std::string protocol = textOrEmpty(collection, "frame.protocol");
    if (protocol == vormek::frame::protocol_names::Knx)
        buildKnxFrameTree(collection, root);
    else if (protocol == vormek::frame::protocol_names::Kivo)
        buildKivoFrameTree(collection, root);
    else
        buildGenericFrameTree(protocol, collection, std::string(), vormek::frame::getProtocolId(protocol), root);
}

void buildKnxFrameTree(const vormek::utility::PropertyCollection& collection, const TreeItem::Ptr& root)
{
    const TreeItem::Ptr top = addFrameRow(root, "KNX cEMI", collection, std::string());
    // Converting to an 8-bit code throws when the property is missing or does not fit.
    const auto code = collection.getProperty("message_code").convert<Poco::UInt8>();
    makeFieldItem(top, "MessageCode", hexText(code), vormek::knx::cemi::getMessageCodeName(code));
    const std::string frameName = textOrEmpty(collection, "frame.name");
    std::vector<std::string> names = frameTreeFieldNames(vormek::frame::KnxProtocolId, frameName);
    // The message code already has its own row above, with its name looked up. Taking it out of
    // the list keeps it from appearing twice.
    if (!names.empty() && names.front() == "message_code")
        names.erase(names.begin());
    vormek::frame::FieldDescriptions descriptions;
    vormek::frame::getFieldDescriptions(vormek::frame::KnxProtocolId, frameName, descriptions);
    addFieldItems(names, descriptions, collection, std::string(), vormek::frame::KnxProtocolId, top);
}

void buildKivoFrameTree(const vormek::utility::PropertyCollection& collection, const TreeItem::Ptr& root)
{
    const TreeItem::Ptr top = addFrameRow(root, "KIVO", collection, std::string());
    makeFieldItem(top, "MainService", hexText(collection.getProperty("main_service")), "KIVO");
    makeFieldItem(top, "SubService", hexText(collection.getProperty("sub_service")),
                  textOrEmpty(collection, "frame.name"));
    makeFieldItem(top, "StartItem", textOf(collection, "start_item"), std::string());
    makeFieldItem(top, "NumberOfItems", textOf(collection, "number_of_items"), std::string());

    // The items are decoded from the data bytes into a separate collection. They get no field
    // descriptions, so item rows have no suffix and no hex display.
    const auto service = collection.getProperty("sub_service").convert<Poco::UInt8>();
    vormek::utility::PropertyCollection items;
    vormek::frame::kivo::itemsToProperties(items, service, collection.getProperty("start_item").convert<Poco::UInt16>(),
                                           collection.getProperty("number_of_items").convert<Poco::UInt16>(),
                                           kivoDataBytes(collection.getProperty("data")));
    addFieldItems(vormek::frame::kivo::getItemFieldNames(service), vormek::frame::FieldDescriptions(), items,
                  std::string(), vormek::frame::KivoProtocolId, top);
}

void buildGenericFrameTree(const std::string& name, const vormek::utility::PropertyCollection& collection,
                           const std::string& prefix, vormek::frame::ProtocolId protocol, const TreeItem::Ptr& parent)
{
    // Read under the prefix, so a sub-frame at "tpdu" reads "tpdu.frame.name".
    const std::string frameName = textOrEmpty(collection, joinPropertyKey(prefix, "frame.name"));
    const TreeItem::Ptr row = addFrameRow(parent, name, collection, prefix);
    vormek::frame::FieldDescriptions descriptions;
    vormek::frame::getFieldDescriptions(protocol, frameName, descriptions);
    addFieldItems(frameTreeFieldNames(protocol, frameName), descriptions, collection, prefix, protocol, row);
}

void addFieldItems(const std::vector<std::string>& fieldNames, const vormek::frame::FieldDescriptions& descriptions,
                   const vormek::utility::PropertyCollection& collection, const std::string& prefix,
                   vormek::frame::ProtocolId protocol, const TreeItem::Ptr& parent)
{
    for (const std::string& name : fieldNames) {
        // A name starting with '#' is a counted field. Its count is stored under the '#' key, and
        // its elements are keyed by index plus the rest of the name. "#entry" with count 2 gives
        // "0entry" and "1entry". A missing count reads as 0, and a count of 0 or less adds
        // nothing.
        if (name.empty() || name.front() != '#') {
            addFieldItem(name, descriptions, collection, prefix, protocol, parent);
            continue;
        }
        const auto count = collection.getProperty(joinPropertyKey(prefix, name), 0).convert<Poco::Int32>();
        const std::string element = name.substr(1);
        // The elements are written one after the other; the count may come from a file, so the walk
        // ends at the first element that is not there instead of trusting the count.
        for (Poco::Int32 i = 0; i < count; ++i)
            if (!addFieldItem(std::to_string(i) + element, descriptions, collection, prefix, protocol, parent))
                break;
    }
}

bool addFieldItem(const std::string& fieldName, const vormek::frame::FieldDescriptions& descriptions,
                  const vormek::utility::PropertyCollection& collection, const std::string& prefix,
                  vormek::frame::ProtocolId protocol, const TreeItem::Ptr& parent)
{
    // A description stored in the collection takes precedence. Only without one is the field name
    // turned into PascalCase.
    std::string displayName = vormek::utility::getDescription(collection, fieldName);
    if (displayName.empty())
        displayName = snakeCaseToPascalCase(fieldName);
    const std::string key = joinPropertyKey(prefix, fieldName);
    if (collection.hasProperty(key)) {
        const Poco::Dynamic::Var value = collection.getProperty(key);
        // For a byte list, the interpreted column shows the bytes themselves, since the raw column
        // only gives their count.
        const std::string interpreted = value.isArray() ? vormek::utility::valueToString(value)
                                                        : textOrEmpty(collection, key + ":description");
        makeFieldItem(parent, displayName, formatFieldValue(descriptions, fieldName, value), interpreted);
        return true;
    }
    // No value but a frame name under the key means a sub-frame. Its rows nest under a new row,
    // with the key as the new prefix.
    if (collection.hasProperty(key + ".frame.name")) {
        buildGenericFrameTree(displayName, collection, key, protocol, parent);
        return true;
    }
    // Returning false ends the element walk of a counted field.
    return false;
}

std::string formatFieldValue(const vormek::frame::FieldDescriptions& descriptions, const std::string& fieldName,
                             const Poco::Dynamic::Var& value)
{
    if (value.isArray())
        return std::to_string(value.size()) + " Byte(s)";
    // Only the text "hex" selects hexadecimal. Any other mode, or none, gives decimal.
    const auto mode = descriptions.find(fieldName + ".prefered_display_mode");
    const bool hex = mode != descriptions.end() && mode->second.convert<std::string>() == "hex";
    std::string text = vormek::utility::valueToString(value, hex, !hex);
    const auto suffix = descriptions.find(fieldName + ".suffix");
    if (suffix != descriptions.end())
        text += suffix->second.convert<std::string>();
    return text;
}

std::vector<std::string> frameTreeFieldNames(vormek::frame::ProtocolId protocol, const std::string& frameName)
{
    // These three frame names get a fixed order, whatever the protocol. Other frames take the
    // order from the telegram description.
    if (frameName == "LPDU")
        return {"additional_info_length", "additional_info", "control_field_1", "control_field_2", "source",
                "destination", "tpdu", "apdu"};
    if (frameName == "Busmonitor")
        return {"additional_info_length", "additional_info", "frame_format", "l_ack_type", "control_field_1",
                "control_field_2", "source", "destination", "tpdu", "apdu", "checksum"};
    if (frameName == "Transport")
        return {"additional_info_length", "additional_info", "apdu"};
    return vormek::frame::getFieldNames(protocol, frameName);
}

std::string joinPropertyKey(const std::string& prefix, const std::string& key)
{
    // Joining "tpdu" and "frame.name" gives "tpdu.frame.name". An empty prefix leaves the key as
    // it is.
    return prefix.empty() ? key : prefix + "." + key;
}

TreeItem::Ptr makeFieldItem(const TreeItem::Ptr& parent, const std::string& name, const std::string& raw,
                            const std::string& interpreted)
{
    auto item = std::make_shared<FieldItem>(name, raw, interpreted);
    // The item is appended under parent before the caller gets it, so later rows can nest beneath
    // it.
    TreeItem::appendChild(parent, item);
    return item;
}

}  // namespace qcl
