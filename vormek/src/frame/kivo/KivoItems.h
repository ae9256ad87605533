// The entries that the data area of an object-server frame (KivoService.h) lists, for display:
// datapoint descriptions, datapoint values, description strings, server items and datapoint value
// commands. Each is a view of one entry; getItemLength gives the entry's own length from its
// fields. describeItems walks the data area of a frame entry by entry, with the entry class its
// sub service names, the way the bus monitor's frame interpretation lists them.
//
//   DatapointDescriptionItem  0 id (2)   2 value type   3 config flags   4 dpt
//   DatapointValueItem        0 id (2)   2 state   3 length   4 value (length)
//   DescriptionStringItem     0 string length (2)   2 description (string length, Latin-1)
//   ServerItem                0 id (2)   2 data length   3 data (data length)
//   SetDatapointValueItem     0 id (2)   2 command   3 length   4 value (length)
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "utility/PropertyCollection.h"

#include <vector>

namespace vormek::frame::kivo {

class KivoService;

class DatapointDescriptionItem : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 5;
    DatapointDescriptionItem(unsigned char* data, std::size_t length, bool view);
    unsigned char getValueType() const;
    unsigned char getConfigFlags() const;
    unsigned char getDpt() const;
    std::size_t getItemLength() const;
    // "id", "value_type", "config_flags", "dpt".
    void toProperties(utility::PropertyCollection& target) const override;
};

class DatapointValueItem : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 4;
    DatapointValueItem(unsigned char* data, std::size_t length, bool view);
    unsigned char getState() const;
    unsigned char getLength() const;
    std::size_t getItemLength() const;
    // "id", "state", "length", "value" (every byte from offset 4).
    void toProperties(utility::PropertyCollection& target) const override;
};

class DescriptionStringItem : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 2;
    DescriptionStringItem(unsigned char* data, std::size_t length, bool view);
    unsigned short getStringLength() const;
    // A view of the bytes from offset 2.
    Buffer getDescription() const;
    std::size_t getItemLength() const;
    // "string_length", "description" (every byte from offset 2).
    void toProperties(utility::PropertyCollection& target) const override;
};

class ServerItem : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 3;
    ServerItem(unsigned char* data, std::size_t length, bool view);
    unsigned short getId() const;
    unsigned char getDataLength() const;
    std::size_t getItemLength() const;
    // "id", "data_length", "data" (every byte from offset 3).
    void toProperties(utility::PropertyCollection& target) const override;
};

class SetDatapointValueItem : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 4;
    SetDatapointValueItem(unsigned char* data, std::size_t length, bool view);
    unsigned char getCommand() const;
    unsigned char getLength() const;
    std::size_t getItemLength() const;
    // "id", "command", "length", "value" (every byte from offset 4).
    void toProperties(utility::PropertyCollection& target) const override;
};

// The descriptions of the entries of the frame's data area, in order, each covering exactly its
// entry's bytes: "number_of_items" of them for the services whose data area lists entries (0x02,
// 0xC2, 0x06, 0x81, 0x83, 0x84, 0x85, 0xC1); none for other services and for an answer with no
// items (its data area holds an error code). BufferTooSmallException or OutOfBoundsException when
// an entry runs past the data area.
std::vector<utility::PropertyCollection> describeItems(const KivoService& frame);

}  // namespace vormek::frame::kivo
