// The extended property header shared by the eleven extended property frames (function property,
// property description and property value services, APCI 0x1CC to 0x1D6):
//
//   byte 0 bits 1-0, byte 1   APCI (10 bits; the TPCI bits of byte 0 are never touched)
//   bytes 2-3                 interface object type
//   byte 4, byte 5 bits 7-4   object instance (12 bits)
//   byte 5 bits 3-0, byte 6   property id (12 bits)
//   byte 7 on                 the fields of the service
//
// ExtendedPropertyFrame holds the header accessors and the description of the header;
// ExtendedPropertyFrameOf adds what each class fixes by its APCI and minimum length: construction,
// init and the validity test. The device management services build requests from default frames
// and match answers by loading the received APDU into a default frame of the expected class; init
// on a frame that views a recorded telegram writes into an own copy (OwnBytes.h).
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/OwnBytes.h"

#include <cstddef>
#include <string>

namespace vormek::frame::knx {

class ExtendedPropertyFrame : public AbstractProtocolFrame {
public:
    unsigned short getApci() const;
    unsigned short getInterfaceObjectType() const;
    unsigned short getObjectInstance() const;
    unsigned short getPropertyId() const;

    void setInterfaceObjectType(unsigned short value);
    // Bits above 11 are dropped; the property id nibble of byte 5 stays.
    void setObjectInstance(unsigned short value);
    // Bits above 11 are dropped; the object instance nibble of byte 5 stays.
    void setPropertyId(unsigned short value);

protected:
    // Over caller bytes; BufferTooSmallException (0x7002) below the minimum.
    ExtendedPropertyFrame(const unsigned char* data, std::size_t length, bool view, std::size_t minimum);
    // Owning minimum zero bytes.
    explicit ExtendedPropertyFrame(std::size_t minimum);

    // The APCI and the header defaults: object instance 1, property id 1 (the object type stays).
    void writeDefaults(unsigned short apci);
    // Frame keys, then "apci", "interface_object_type", "object_instance", "property_id".
    void describeHeader(utility::PropertyCollection& target, const std::string& name) const;
    // True when the header fields compared by the services equal the request's.
    bool sameObjectAs(const ExtendedPropertyFrame& request) const;
};

// Fields is ExtendedPropertyFrame or one of its field classes, each with a writeDefaults(apci).
template <unsigned short Apci, std::size_t Minimum, typename Fields = ExtendedPropertyFrame>
class ExtendedPropertyFrameOf : public Fields {
public:
    static constexpr unsigned short apci = Apci;
    static constexpr std::size_t minimumSize = Minimum;

    ExtendedPropertyFrameOf(const unsigned char* data, std::size_t length, bool view)
        : Fields(data, length, view, Minimum) {}

    // A frame that was loaded with fewer bytes than its class needs (a short answer assigned to a
    // default frame) is not valid, so it is never taken as an answer.
    bool isValid() const override { return this->getSize() >= Minimum; }

    void init() override {
        AbstractProtocolFrame::init();
        ownBytesBeforeWriting(*this);
        Fields::writeDefaults(Apci);
    }

protected:
    ExtendedPropertyFrameOf() : Fields(Minimum) {}
};

}  // namespace vormek::frame::knx
