// The APDUs of the system network parameter services: read (0x1C8), response (0x1C9) and write
// (0x1CA), all with the layout
//
//   bytes 0-1                 TPCI bits and APCI (10 bits)
//   bytes 2-3                 object type
//   byte 4, byte 5 bits 7-4   property id (12 bits; one nibble earlier than in the extended
//                             property header); byte 5 bits 3-0 are reserved
//   byte 6 to the end         test info (the response: test info and result; the write: value)
//
// The routing port reads a read with getObjectType, getPropertyId and getTestInfo to recognise the
// serial-number system broadcast query; the frame factory builds all three for display.
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knx {

class SystemNetworkParameterFrame : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 6;

protected:
    // Over caller bytes; BufferTooSmallException (0x7002) below 6 bytes.
    SystemNetworkParameterFrame(const unsigned char* data, std::size_t length, bool view);

    unsigned short getObjectType() const;
    unsigned short getPropertyId() const;
    // A view of the bytes from offset 6 to the end.
    Buffer getTestInfo() const;

    void describeParameter(utility::PropertyCollection& target, const std::string& name,
                           const std::string& testInfoKey) const;
};

class SystemNetworkParameterRead : public SystemNetworkParameterFrame {
public:
    static constexpr unsigned short apci = 0x1C8;

    SystemNetworkParameterRead(const unsigned char* data, std::size_t length, bool view);

    using SystemNetworkParameterFrame::getObjectType;
    using SystemNetworkParameterFrame::getPropertyId;
    using SystemNetworkParameterFrame::getTestInfo;

    void init() override;
    void toProperties(utility::PropertyCollection& target) const override;
};

class SystemNetworkParameterResponse : public SystemNetworkParameterFrame {
public:
    static constexpr unsigned short apci = 0x1C9;

    SystemNetworkParameterResponse(const unsigned char* data, std::size_t length, bool view);

    void init() override;
    void toProperties(utility::PropertyCollection& target) const override;
};

class SystemNetworkParameterWrite : public SystemNetworkParameterFrame {
public:
    static constexpr unsigned short apci = 0x1CA;

    SystemNetworkParameterWrite(const unsigned char* data, std::size_t length, bool view);

    void init() override;
    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::knx
