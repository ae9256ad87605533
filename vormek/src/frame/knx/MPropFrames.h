// The cEMI local device management messages, for display: the property services M_PropRead,
// M_PropWrite and M_PropInfo, and the function-property services M_FuncPropCommand and
// M_FuncPropStateRead. The cEMI dispatch (CemiDispatch.h) picks the class by message code (and, for
// the two confirmations, by the number of elements); the frames describe numbers only, the bus
// monitor names object types, properties and errors from them. init writes into an own copy of
// the bytes, never into the telegram the frame views (OwnBytes.h). Plain values; one thread at a time.
//
//   property frames:           0 message code   1 object type (2)   3 object instance
//                              4 property id    5 bits 7-4 number of elements, bits 3-0 and
//                              6 start index (12 bits)   7 data, or the error code of a negative
//                              confirmation
//   function-property frames:  0 message code   1 object type (2)   3 object instance
//                              4 property id    5 return code (confirmations only), then data
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knx {

// M_PropRead.req 0xFC; M_PropWrite.con 0xF5 with elements.
class GenericMPropWithoutData : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 7;
    // BufferTooSmallException (0x7002) below the minimum size.
    GenericMPropWithoutData(const unsigned char* data, std::size_t length, bool view);
    unsigned char getMessageCode() const;
    unsigned char getNumberOfElements() const;
    // Message code 0, instance 1, one element from index 1; object type and property stay.
    void init() override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// M_PropWrite.req 0xF6, M_PropInfo.ind 0xF7; M_PropRead.con 0xFB with elements.
class GenericMPropWithData : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 7;
    GenericMPropWithData(const unsigned char* data, std::size_t length, bool view);
    unsigned char getMessageCode() const;
    unsigned char getNumberOfElements() const;
    void init() override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// M_PropRead.con 0xFB and M_PropWrite.con 0xF5 without elements: the error code at offset 7.
class GenericMPropNegative : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 8;
    GenericMPropNegative(const unsigned char* data, std::size_t length, bool view);
    void init() override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// M_FuncPropCommand.req 0xF8, M_FuncPropStateRead.req 0xF9.
class MFuncPropReq : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 5;
    MFuncPropReq(const unsigned char* data, std::size_t length, bool view);
    unsigned char getMessageCode() const;
    // Message code 0, instance 1.
    void init() override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// M_FuncPropCommand.con and M_FuncPropStateRead.con 0xFA.
class MFuncPropCon : public AbstractProtocolFrame {
public:
    static constexpr std::size_t minimumSize = 6;
    MFuncPropCon(const unsigned char* data, std::size_t length, bool view);
    unsigned char getMessageCode() const;
    void init() override;
    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::knx
