// cEMI local property access of the interface (M_PropRead, M_PropWrite): message code, then the
// six-byte property header (object type 16 bits, instance, property id, element count 4 bits,
// start index 12 bits), then the data when the telegram type carries them.
#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/TupleFormatter.h"

#include <string>

namespace vormek::knx::cemi {

// Object type, instance, property id, count, start index.
using PropertyFormatter = TupleFormatter<16, 8, 8, 4, 12>;

class M_Prop : public BaseTelegramFormatter
{
public:
    M_Prop() { addFormatter(&_header); }

    unsigned short getObjectType() const { return static_cast<unsigned short>(_header.getValue(0)); }
    void setObjectType(unsigned short type) { _header.setValue(0, type); }
    unsigned char getObjectInstance() const { return static_cast<unsigned char>(_header.getValue(1)); }
    void setObjectInstance(unsigned char instance) { _header.setValue(1, instance); }
    unsigned char getPropertyId() const { return static_cast<unsigned char>(_header.getValue(2)); }
    void setPropertyId(unsigned char id) { _header.setValue(2, id); }
    unsigned char getCount() const { return static_cast<unsigned char>(_header.getValue(3)); }
    void setCount(unsigned char count) { _header.setValue(3, count); }
    unsigned short getStartIndex() const { return static_cast<unsigned short>(_header.getValue(4)); }
    void setStartIndex(unsigned short index) { _header.setValue(4, index); }

    // A confirmation with no elements: data byte 0 is the error code.
    bool isNegativeResponse() const { return getCount() == 0; }
    // The text of the error code; Poco::Exception "Frame is not a negative response" or
    // "Invalid Data Buffer" when there is none.
    std::string getNegativeResponseText() const;

private:
    PropertyFormatter _header;
};

using M_PropRead_Req = GenericTelegram<M_Prop, 0xFC, 0, 1>;
using M_PropRead_Con = GenericTelegram<M_Prop, 0xFB, 1, 1>;
using M_PropWrite_Req = GenericTelegram<M_Prop, 0xF6, 1, 1>;
using M_PropWrite_Con = GenericTelegram<M_Prop, 0xF5, 1, 1>;
using M_PropWrite_Con_NoData = GenericTelegram<M_Prop, 0xF5, 0, 1>;
// A confirmation that some interfaces send with message code 0.
using M_Prop_Con_Code0 = GenericTelegram<M_Prop, 0x00, 1, 1>;

}  // namespace vormek::knx::cemi
