// The view of a whole cEMI L_Data telegram:
//
//   0          message code (0x11 L_Data.req, 0x29 L_Data.ind, 0x2E L_Data.con, 0x41)
//   1          additional information length n
//   2          additional information (n bytes)
//   n + 2      control field 1           n + 3   control field 2
//   n + 4      source address (2)        n + 6   destination address (2)
//   n + 8      NPDU length octet
//   n + 9      TPCI octet, the start of the APDU, which runs to the end
//
// It validates a telegram, hands out its control field 1 and its APDU, and describes the whole
// telegram with each part nested under its prefix ("control_field_1.priority", "apdu.apci", ...);
// the APDU's frame comes from the APDU frame factory. The cEMI decoder describes every L_Data
// telegram through it, and the routing port takes telegrams apart with it before sending them.
// It is a reading view: it never changes the telegram's bytes, but pointing its sub-frames at them
// changes the LPDU object, so one LPDU is used by one thread at a time.
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/knx/ControlField.h"
#include "frame/knx/NPDU.h"
#include "frame/knx/TPDU.h"

namespace vormek::frame::knx {

// In the description of an L_Data telegram whose lengths disagree with the bytes present (e.g. an
// NPDU length byte of 0 with a whole memory answer behind it): what is wrong, as the receive paths
// report it when they refuse the telegram.
inline const std::string LengthErrorKey = "length_error";

class LPDU : public AbstractProtocolFrame {
public:
    // Over a telegram of any length, even empty; isValid tells whether it is one.
    LPDU(const unsigned char* data, std::size_t length, bool view);

    // At least 10 bytes and a message code of 0x11, 0x29, 0x2E or 0x41.
    bool isValid() const override;

    // Control field 1 viewing the telegram's byte n + 2; OutOfBoundsException (0x7001) when byte 1
    // or that byte is missing.
    ControlField1& getControlField1();

    // True when at least 2 bytes lie from offset n + 9 on; false, never an exception, otherwise.
    bool hasApdu() const;
    // The bytes from offset n + 9 to the end: a view of the telegram's bytes, or an owning copy when
    // copy is set. OutOfBoundsException when byte 1 or byte n + 9 is missing.
    Buffer getApdu(bool copy) const;

    // Every part that can be read, each nested under its prefix; parts that cannot be read are left
    // out; "length_error" when the lengths are wrong. OutOfBoundsException when the telegram is too short for the message code, the
    // additional information length or the addresses.
    void toProperties(utility::PropertyCollection& target) const override;

private:
    std::size_t additionalInfoLength() const;
    // Points a one-byte sub-frame at the telegram byte at offset.
    void pointAt(AbstractProtocolFrame& subFrame, std::size_t offset) const;

    // Re-pointed at the telegram's bytes whenever they are read.
    mutable ControlField1 controlField1_;
    mutable ControlField2 controlField2_;
    mutable NPDU npdu_;
    mutable TPDU tpdu_;
};

}  // namespace vormek::frame::knx
