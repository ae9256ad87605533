// The APDUs of extended property description access: the read (0x1D2) asks for the description
// of one property of an interface object, by property id or, when the id is 0, by property index;
// the response (0x1D3) carries the datapoint type, write enable, property data type, maximum
// number of elements and access levels. The extended property description service builds the
// read from a default frame and recognises the answer with isAnswerTo; the frame factory builds
// both from recorded APDUs for display.
#pragma once

#include "frame/knx/ExtendedPropertyFrame.h"

namespace vormek::frame::knx {

// Bytes 7-8 of both frames: description type (byte 7 bits 7-4) and property index (12 bits).
class PropertyExtDescriptionFields : public ExtendedPropertyFrame {
public:
    unsigned short getPropertyIndex() const;
    // The description type in the high nibble of byte 7 stays.
    void setPropertyIndex(unsigned short value);

protected:
    using ExtendedPropertyFrame::ExtendedPropertyFrame;
    // Header defaults, description type 0, property index 1.
    void writeDefaults(unsigned short apci);
    // Header keys, "description_type", "property_index".
    void describeRead(utility::PropertyCollection& target, const std::string& name) const;
};

class PropertyExtDescriptionRead : public ExtendedPropertyFrameOf<0x1D2, 9, PropertyExtDescriptionFields> {
public:
    using ExtendedPropertyFrameOf::ExtendedPropertyFrameOf;
    PropertyExtDescriptionRead();

    void toProperties(utility::PropertyCollection& target) const override;
};

class PropertyExtDescriptionResponse
    : public ExtendedPropertyFrameOf<0x1D3, 17, PropertyExtDescriptionFields> {
public:
    using ExtendedPropertyFrameOf::ExtendedPropertyFrameOf;
    PropertyExtDescriptionResponse();

    unsigned short getMainDpt() const;
    unsigned short getSubDpt() const;
    unsigned char getWriteEnabled() const;
    unsigned char getPropertyDataType() const;
    unsigned short getMaxNumberOfElements() const;
    unsigned char getReadLevelAccess() const;
    unsigned char getWriteLevelAccess() const;

    // True when this frame, loaded with a received APDU, answers the read: valid, APCI 0x1D3 and the
    // read's object type and object instance (the service checks property id and index itself).
    // Never throws.
    bool isAnswerTo(const PropertyExtDescriptionRead& request) const;

    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::knx
