// The APDUs of extended function property access: a command to a function property of an
// interface object (0x1D4), a state query to it (0x1D5), and the device's answer to either
// (0x1D6). The extended function property services build the two requests from default frames and
// recognise the answer with FunctionPropertyExtStateResponse::isAnswerTo; the frame factory builds
// all three from recorded APDUs for display.
#pragma once

#include "frame/knx/ExtendedPropertyFrame.h"

namespace vormek::frame::knx {

// The two requests: header, then the command or query parameters from byte 7 to the end.
class FunctionPropertyExtRequest : public ExtendedPropertyFrame {
public:
    // Writes the bytes from byte 7 on, growing the frame when it is shorter; it never shrinks.
    void setData(const Buffer& data);

protected:
    using ExtendedPropertyFrame::ExtendedPropertyFrame;
    void describeRequest(utility::PropertyCollection& target, const std::string& name) const;
};

class FunctionPropertyExtCommand : public ExtendedPropertyFrameOf<0x1D4, 7, FunctionPropertyExtRequest> {
public:
    using ExtendedPropertyFrameOf::ExtendedPropertyFrameOf;
    FunctionPropertyExtCommand();

    void toProperties(utility::PropertyCollection& target) const override;
};

class FunctionPropertyExtStateRead : public ExtendedPropertyFrameOf<0x1D5, 7, FunctionPropertyExtRequest> {
public:
    using ExtendedPropertyFrameOf::ExtendedPropertyFrameOf;
    FunctionPropertyExtStateRead();

    void toProperties(utility::PropertyCollection& target) const override;
};

// Header, return code in byte 7, the state or result from byte 8 to the end.
class FunctionPropertyExtStateResponse : public ExtendedPropertyFrameOf<0x1D6, 8> {
public:
    using ExtendedPropertyFrameOf::ExtendedPropertyFrameOf;
    FunctionPropertyExtStateResponse();

    unsigned char getReturnCode() const;
    // A view of the bytes from byte 8 to the end.
    Buffer getData() const;

    // True when this frame, loaded with a received APDU, answers the command or state read: valid,
    // APCI 0x1D6 and the request's object type, object instance and property id. Never throws.
    bool isAnswerTo(const ExtendedPropertyFrame& request) const;

    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::knx
