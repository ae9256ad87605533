// The additional-information block of a cEMI message, for display: a run of entries (type byte,
// length byte, data) that an interface adds to a telegram (powerline and radio medium information,
// bus-monitor status, time stamps). AdditionalInfo describes the whole block, entry by entry under
// "0_info", "1_info", ... with "#_info" counting them; GenericAdditionalInfo describes one entry,
// with the name of its type and a text made of its data. The LPDU, the cEMI bus-monitor frame and
// the cEMI transport frame point an AdditionalInfo at their block and merge its description under
// "additional_info".
#pragma once

#include "frame/AbstractProtocolFrame.h"

#include <string>

namespace vormek::frame::knx {

// The value to pass for the system-broadcast bit when none is at hand.
constexpr unsigned char NoSystemBroadcastFlag = 255;

class AdditionalInfo : public AbstractProtocolFrame {
public:
    // No bytes, 256 bytes of owned capacity; callers assign the block to it.
    AdditionalInfo();

    // The description with no system-broadcast bit at hand (radio addresses read "DO/SN").
    void toProperties(utility::PropertyCollection& target) const override;
    // systemBroadcast is bit 4 of control field 1 (0 system broadcast, 1 broadcast), which names the
    // address of a radio entry; an incomplete last entry is left out.
    void toProperties(utility::PropertyCollection& target, unsigned char systemBroadcast) const;
};

class GenericAdditionalInfo : public AbstractProtocolFrame {
public:
    // Two zero bytes (type 0, length 0), 256 bytes of owned capacity.
    GenericAdditionalInfo();

    // At least 2 bytes and at least length + 2.
    bool isValid() const override;
    // Byte 1 becomes the data's size (its low 8 bits) and the data follows from offset 2, growing the
    // entry as needed; the type byte stays.
    void setData(const Buffer& data);

    void toProperties(utility::PropertyCollection& target) const override;
    // OutOfBoundsException (0x7001) when the entry lacks its type or length byte.
    void toProperties(utility::PropertyCollection& target, unsigned char systemBroadcast) const;
};

// "PL Info", "RF Info", "Busmonitor Status", "Relative Timestamp", "Time Delay",
// "Extended Relative Timestamp" for the types 1 to 6, "<unknown>" for any other.
std::string getAdditionalInfoTypeText(unsigned char type);
// The text of an entry's data; "<invalid>" when its length does not fit its type, "<unknown>" for
// an unknown type.
std::string getAdditionalInfoText(const Buffer& entry, unsigned char systemBroadcast);
std::string getRfInfoText(const Buffer& entry, unsigned char systemBroadcast);
std::string getBusmonitorStatusText(const Buffer& entry);
std::string getTimeDelayText(const Buffer& entry);

}  // namespace vormek::frame::knx
