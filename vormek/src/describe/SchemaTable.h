// The shape in which the field schemas are compiled in: one row per set of frames that share a
// schema, each field with its width and its display facts. A SchemaTable finds a frame's row
// through the family's frame-name registry and writes the row in the vocabulary of FieldSchema.h.
// Tables are built once, at first use, and only read afterwards; any thread.
#pragma once

#include "describe/FieldSchema.h"
#include "describe/FrameNameIndex.h"

#include <string>
#include <vector>

namespace vormek::frame::schema {

enum Mark : unsigned {
    Plain = 0,
    Hex = 1,         // prefered_display_mode "hex"
    Hidden = 2,      // visible "False"
    Individual = 4,  // knx_address.is_individual "True"
};

struct ValueName {
    const char* key;
    int value;
};
using Enumeration = std::vector<ValueName>;

// A field: its name and width ("-1" variable), marks, octet bounds (written when max >= 0), value
// names and unit suffix when given.
struct Field {
    const char* name;
    int bitSize;
    unsigned marks = Plain;
    int min = -1;
    int max = -1;
    const Enumeration* enumeration = nullptr;
    const char* suffix = nullptr;
};

struct Row {
    std::vector<std::string> frameNames;
    std::vector<Field> fields;
};

class SchemaTable {
public:
    SchemaTable(const FrameNameIndex& index, std::vector<Row> rows);

    // The row of the frame name, nullptr when the registry or the table lacks it.
    const Row* find(const std::string& frameName) const;
    std::vector<std::string> fieldNames(const std::string& frameName) const;
    void addDescriptions(const std::string& frameName, FieldDescriptions& descriptions) const;

private:
    const FrameNameIndex& index_;
    std::vector<Row> rows_;
    std::vector<const Row*> rowByIndex_;
};

}  // namespace vormek::frame::schema
