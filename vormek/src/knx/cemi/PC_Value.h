// Memory access of an EMI1 interface (PC_GetValue, PC_SetValue) in cEMI numbering: message code,
// length, 16-bit address, then the data when the telegram type carries them.
#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/ByteFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/WordFormatter.h"

namespace vormek::knx::cemi {

class PC_Value : public BaseTelegramFormatter
{
public:
    PC_Value()
    {
        addFormatter(&_length);
        addFormatter(&_address);
    }

    // A non-empty payload sets the length to its size; an empty one keeps the length as set.
    void beforeWrite() override
    {
        if (!getPayload().empty())
            _length.setValue(static_cast<unsigned char>(getPayload().size() & 0xFF));
    }

    unsigned char getLength() const { return _length.getValue(); }
    void setLength(unsigned char length) { _length.setValue(length); }
    unsigned short getAddress() const { return _address.getValue(); }
    void setAddress(unsigned short address) { _address.setValue(address); }

private:
    ByteFormatter _length;
    WordFormatter _address;
};

using PC_GetValue_Req = GenericTelegram<PC_Value, 0xAC, 0, 1>;
using PC_GetValue_Con = GenericTelegram<PC_Value, 0xAB, 1, 1>;
using PC_SetValue_Req = GenericTelegram<PC_Value, 0xA6, 1, 1>;

}  // namespace vormek::knx::cemi
