// One-byte views of the two control fields of a cEMI L_Data telegram, for reading and display
// (the telegram formatters write the control fields of sent telegrams themselves).
//
//   control field 1: bit 7 frame type (1 standard, 0 extended), bit 5 repeat, bit 4 system
//                    broadcast (0 system broadcast, 1 broadcast), bits 3-2 priority (0 system,
//                    1 normal, 2 urgent, 3 low), bit 1 acknowledge request, bit 0 confirm
//   control field 2: bit 7 destination address type (1 group), bits 6-4 hop count, bits 3-0
//                    extended frame format
//
// The LPDU and the cEMI bus-monitor frame hold one of each and point them at their control bytes;
// init on such a view writes into an own copy, never into the telegram (OwnBytes.h).
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knx {

class ControlField1 : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 1;

    // One owned byte 0xBC: standard frame, repeat, broadcast, low priority.
    ControlField1();
    // BufferTooSmallException (0x7002) for no byte; only the first byte is read.
    ControlField1(const unsigned char* data, std::size_t length, bool view);

    unsigned char getFrameType() const;
    unsigned char getRepeatFlag() const;
    unsigned char getSystemBroadcastFlag() const;
    unsigned char getPriority() const;

    // Writes the defaults of every field; bit 6 stays.
    void init() override;
    // The fields, and the names of the frame types as enumeration attributes of "frame_type_flag".
    void toProperties(utility::PropertyCollection& target) const override;
};

class ControlField2 : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 1;

    // One owned byte 0x60: individual address, hop count 6.
    ControlField2();
    ControlField2(const unsigned char* data, std::size_t length, bool view);

    // Writes hop count 6; bits 7 and 3-0 stay.
    void init() override;
    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::knx
