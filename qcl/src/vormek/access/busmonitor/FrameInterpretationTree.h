// The field tree of one recorded telegram: one FieldItem per field with its display name, raw value
// and interpreted value, sub-frames (the TPDU and APDU inside a KNX frame, the items inside an
// object-server frame) as nested rows.
//
// The builders read the telegram's property collection, which the frame describers filled when the
// telegram was recorded, and take the field order and display hints (suffix, hexadecimal display)
// from the field schemas of the telegram description. They append rows under a given item; the
// frame interpretation model (FrameInterpretationModel.h) shows the result. A missing frame key or
// a value that does not convert throws the collection's or the value's exception; the rows built
// so far stay. GUI thread (the builders themselves touch no widget and are also run by the intake
// fuzzer).
#pragma once

#include "core/AbstractTreeItemModel.h"
#include "describe/FieldSchema.h"
#include "utility/PropertyCollection.h"

#include <string>
#include <vector>

namespace qcl {

// One row of the field tree: "Name", "ValueRaw" and "ValueInterpreted" in columns 0 to 2.
class FieldItem : public TreeItem {
public:
    FieldItem(const std::string& name, const std::string& raw, const std::string& interpreted);
    ~FieldItem() override;

    QVariant data(int column) const override;
};

// The whole tree of the collection under root; nothing for an empty collection.
void buildFrameTree(const vormek::utility::PropertyCollection& collection, const TreeItem::Ptr& root);
void buildKnxFrameTree(const vormek::utility::PropertyCollection& collection, const TreeItem::Ptr& root);
void buildKivoFrameTree(const vormek::utility::PropertyCollection& collection, const TreeItem::Ptr& root);
// A row named name for the frame under prefix, with the frame's fields below it.
void buildGenericFrameTree(const std::string& name, const vormek::utility::PropertyCollection& collection,
                           const std::string& prefix, vormek::frame::ProtocolId protocol,
                           const TreeItem::Ptr& parent);
// One row per field present (counted fields "#..." once per element), sub-frames as nested trees.
void addFieldItems(const std::vector<std::string>& fieldNames, const vormek::frame::FieldDescriptions& descriptions,
                   const vormek::utility::PropertyCollection& collection, const std::string& prefix,
                   vormek::frame::ProtocolId protocol, const TreeItem::Ptr& parent);
// Whether the field was there (as a value or a sub-frame).
bool addFieldItem(const std::string& fieldName, const vormek::frame::FieldDescriptions& descriptions,
                  const vormek::utility::PropertyCollection& collection, const std::string& prefix,
                  vormek::frame::ProtocolId protocol, const TreeItem::Ptr& parent);
// The raw value's text: "<n> Byte(s)" for a byte list, else the value in decimal, or hexadecimal
// when the field's display mode asks for it, followed by the field's suffix.
std::string formatFieldValue(const vormek::frame::FieldDescriptions& descriptions, const std::string& fieldName,
                             const Poco::Dynamic::Var& value);
// The field names of the frame in tree order (fixed for "LPDU", "Busmonitor" and "Transport").
std::vector<std::string> frameTreeFieldNames(vormek::frame::ProtocolId protocol, const std::string& frameName);
// key alone for an empty prefix, else prefix + "." + key.
std::string joinPropertyKey(const std::string& prefix, const std::string& key);
TreeItem::Ptr makeFieldItem(const TreeItem::Ptr& parent, const std::string& name, const std::string& raw,
                            const std::string& interpreted);

}  // namespace qcl
