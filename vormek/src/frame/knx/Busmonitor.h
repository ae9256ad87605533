// The cEMI messages that carry a raw link-layer frame as seen on (or to be put on) a twisted-pair
// bus: L_Busmon.ind 0x2B, L_Raw.req 0x10, L_Raw.ind 0x2D, L_Raw.con 0x2F. For display: the cEMI
// dispatch (CemiDispatch.h) tests and describes them with it, and a KNX radio frame (Rf.h) is
// re-packed into one. The description names the raw frame's kind under "frame_format" ("l_data",
// "l_ack", "l_poll", "l_invalid"; the bus monitor's built-in filter hides "l_ack") and, for a data
// frame, its header fields, the TPCI and the APDU from the APDU frame factory (the checksum left
// out). Bytes behind the additional information that form a radio frame are shown as that frame.
//
//   0 message code   1 additional information length L   2 additional information (L)
//   L + 2 control byte   L + 3 extended frames only: control field 2
//   L + 3 + X source (2)   L + 5 + X destination (2)   L + 7 + X standard frames: address type,
//   hop count, length; extended frames: length   L + 8 + X TPCI, the start of the APDU
//   size - 1 checksum                               (X is 1 for an extended frame, else 0)
//
// The control field, NPDU and TPDU members are re-pointed at the frame's bytes whenever they are
// read, so one Busmonitor is used by one thread at a time.
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/knx/ControlField.h"
#include "frame/knx/NPDU.h"
#include "frame/knx/TPDU.h"

namespace vormek::frame::knx {

class Busmonitor : public AbstractProtocolFrame {
public:
    // Over a message of any length; isValid tells whether it is one.
    Busmonitor(const unsigned char* data, std::size_t length, bool view);
    // Three owned zero bytes, capacity 256; the start of a re-packed radio frame.
    Busmonitor();

    // At least 3 bytes and one of the four message codes.
    bool isValid() const override;
    // The description above. OutOfBoundsException (0x7001), after the keys written so far, when the
    // message ends before the control byte, or a data frame ends inside its header.
    void toProperties(utility::PropertyCollection& target) const override;

    // The offset in this frame of an offset in the cEMI L_Data layout.
    std::size_t getFieldOffset(std::size_t lDataOffset) const;
    ControlField1& getControlField1() const;
    unsigned short getSourceAddress() const;
    unsigned short getDestinationAddress() const;
    // The byte at L + 7 + X.
    NPDU& getNpdu() const;
    bool isExtendedFrame() const;
    bool isDataFrame() const;
    bool isAckFrame() const;
    bool isPollFrame() const;
    // At least 3 bytes from the TPCI on (TPCI, one more byte, checksum); never throws.
    bool hasApdu() const;

    // Replaces the additional information by the block (at most 255 bytes); the bytes behind the old
    // block follow the new one. OutOfBoundsException when the frame would outgrow its capacity.
    void setAdditionalInfo(const Buffer& block);

private:
    std::size_t additionalInfoLength() const;
    unsigned char controlByte() const;
    // 1 for an extended frame, else 0.
    std::size_t extension() const;
    void pointAt(AbstractProtocolFrame& subFrame, std::size_t offset) const;
    void describeAdditionalInfo(utility::PropertyCollection& target) const;
    void describeRadioFrame(utility::PropertyCollection& target) const;
    void describeDataFrame(utility::PropertyCollection& target) const;

    mutable ControlField1 controlField1_;
    mutable ControlField2 controlField2_;
    mutable NPDU npdu_;
    mutable TPDU tpdu_;
};

}  // namespace vormek::frame::knx
