// The APDUs of the extended property value services (0x1CC to 0x1D1): read, response, confirmed
// and unconfirmed write, write result and info report of property values of an interface object.
// After the extended property header they carry the number of elements (byte 7) and the start
// index (bytes 8-9), then data or a return code. The extended property value read service builds
// its request from a default PropertyExtValueRead and recognises the answer with
// PropertyExtValueResponse::isAnswerTo; the write and report frames are only built by the frame
// factory from recorded APDUs for display.
#pragma once

#include "frame/knx/ExtendedPropertyFrame.h"

namespace vormek::frame::knx {

class PropertyExtValueFields : public ExtendedPropertyFrame {
public:
    unsigned char getNumberOfElements() const;
    void setNumberOfElements(unsigned char value);
    unsigned short getStartIndex() const;
    void setStartIndex(unsigned short value);

protected:
    using ExtendedPropertyFrame::ExtendedPropertyFrame;
    // Header defaults, one element from start index 1.
    void writeDefaults(unsigned short apci);
    // Header keys, "nr_of_elem", "start_index".
    void describeValueHeader(utility::PropertyCollection& target, const std::string& name) const;
    // describeValueHeader, then the bytes from 10 to the end under "data".
    void describeWithData(utility::PropertyCollection& target, const std::string& name) const;
};

class PropertyExtValueRead : public ExtendedPropertyFrameOf<0x1CC, 10, PropertyExtValueFields> {
public:
    using ExtendedPropertyFrameOf::ExtendedPropertyFrameOf;
    PropertyExtValueRead();

    void toProperties(utility::PropertyCollection& target) const override;
};

class PropertyExtValueResponse : public ExtendedPropertyFrameOf<0x1CD, 10, PropertyExtValueFields> {
public:
    using ExtendedPropertyFrameOf::ExtendedPropertyFrameOf;
    PropertyExtValueResponse();

    // A view of the bytes from byte 10 to the end; with 0 elements its first byte is the return code.
    Buffer getData() const;

    // True when this frame, loaded with a received APDU, answers the read: valid, APCI 0x1CD and the
    // read's object type, object instance, property id and start index (not the number of elements,
    // so a refusal matches too). Never throws.
    bool isAnswerTo(const PropertyExtValueRead& request) const;

    void toProperties(utility::PropertyCollection& target) const override;
};

class PropertyExtValueWriteCon : public ExtendedPropertyFrameOf<0x1CE, 10, PropertyExtValueFields> {
public:
    using ExtendedPropertyFrameOf::ExtendedPropertyFrameOf;
    void toProperties(utility::PropertyCollection& target) const override;
};

// The result of a confirmed write: byte 10 is the return code.
class PropertyExtValueWriteConRes : public ExtendedPropertyFrameOf<0x1CF, 11, PropertyExtValueFields> {
public:
    using ExtendedPropertyFrameOf::ExtendedPropertyFrameOf;
    void toProperties(utility::PropertyCollection& target) const override;
};

class PropertyExtValueWriteUnCon : public ExtendedPropertyFrameOf<0x1D0, 10, PropertyExtValueFields> {
public:
    using ExtendedPropertyFrameOf::ExtendedPropertyFrameOf;
    void toProperties(utility::PropertyCollection& target) const override;
};

class PropertyExtValueInfoReport : public ExtendedPropertyFrameOf<0x1D1, 10, PropertyExtValueFields> {
public:
    using ExtendedPropertyFrameOf::ExtendedPropertyFrameOf;
    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::knx
