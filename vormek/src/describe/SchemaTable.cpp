/*
 * Resolves a frame name to its schema row through a vector indexed by the frame-name registry,
 * filled once in the constructor. It then flattens a row's fields into "<field>.<fact>"
 * description keys. find is the one lookup that fieldNames and addDescriptions share. The table
 * holds a reference to the registry, so the registry must outlive it. The stored row pointers stay
 * valid because rows_ is not changed after construction.
 */
#include "describe/SchemaTable.h"

namespace vormek::frame::schema {

namespace {

// Writes only the facts a field has: bit_size always, the rest only when marked or set. For
// example, an 8-bit Hex field "ctrl" yields ctrl.bit_size "8" and ctrl.prefered_display_mode
// "hex".
void addField(const Field& field, FieldDescriptions& descriptions) {
    const std::string prefix = std::string(field.name) + ".";
    descriptions[prefix + "bit_size"] = std::to_string(field.bitSize);
    if (field.marks & Hidden)
        descriptions[prefix + "visible"] = std::string("False");
    // Both bounds are gated on max alone, so min is written even while it is still -1.
    if (field.max >= 0) {
        descriptions[prefix + "min"] = std::to_string(field.min);
        descriptions[prefix + "max"] = std::to_string(field.max);
    }
    if (field.suffix)
        descriptions[prefix + "suffix"] = std::string(field.suffix);
    if (field.marks & Hex)
        descriptions[prefix + "prefered_display_mode"] = std::string("hex");
    if (field.enumeration) {
        const Enumeration& names = *field.enumeration;
        // Entries are keyed by position, "enum.0", "enum.1", and so on, and the count is stored as
        // an int.
        descriptions[prefix + "enum.count"] = static_cast<int>(names.size());
        for (std::size_t n = 0; n < names.size(); ++n) {
            const std::string entry = prefix + "enum." + std::to_string(n);
            descriptions[entry + ".key"] = std::string(names[n].key);
            descriptions[entry + ".value"] = std::to_string(names[n].value);
        }
    }
    if (field.marks & Individual)
        descriptions[prefix + "knx_address.is_individual"] = std::string("True");
}

}  // namespace

SchemaTable::SchemaTable(const FrameNameIndex& index, std::vector<Row> rows)
    : index_(index), rows_(std::move(rows)), rowByIndex_(index.size() + 1, nullptr) {
    for (const Row& row : rows_) {
        for (const std::string& name : row.frameNames)
            rowByIndex_.at(static_cast<std::size_t>(index_.indexOf(name))) = &row;
    }
    // Cleared after the loop, so a name that the registry maps to index 0 gets nullptr from find
    // even if a row listed it.
    rowByIndex_[0] = nullptr;
}

const Row* SchemaTable::find(const std::string& frameName) const {
    // Plain indexing relies on indexOf returning at most index.size(), the range the constructor
    // sized the vector for.
    return rowByIndex_[static_cast<std::size_t>(index_.indexOf(frameName))];
}

std::vector<std::string> SchemaTable::fieldNames(const std::string& frameName) const {
    std::vector<std::string> names;
    if (const Row* row = find(frameName)) {
        names.reserve(row->fields.size());
        for (const Field& field : row->fields)
            names.emplace_back(field.name);
    }
    return names;
}

void SchemaTable::addDescriptions(const std::string& frameName, FieldDescriptions& descriptions) const {
    if (const Row* row = find(frameName)) {
        for (const Field& field : row->fields)
            addField(field, descriptions);
    }
}

}  // namespace vormek::frame::schema
