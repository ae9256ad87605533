// Payloads of the memory services behind the APCI byte: the 16-bit address, and for responses and
// writes the data. The byte count travels in the APCI data bits, not here.
#pragma once

#include "knx/Formatter.h"
#include "knx/GreedyFormatter.h"
#include "knx/WordFormatter.h"

#include <vector>

namespace vormek::knx {

class Memory_Read_Formatter : public Formatter
{
public:
    Memory_Read_Formatter() { addFormatter(&_address); }

    unsigned short getAddress() const { return _address.getValue(); }
    void setAddress(unsigned short address) { _address.setValue(address); }

private:
    WordFormatter _address;
};

class Memory_Data_Formatter : public Memory_Read_Formatter
{
public:
    Memory_Data_Formatter() { addFormatter(&_data); }

    const std::vector<unsigned char>& getData() const { return _data.getData(); }
    void setData(const std::vector<unsigned char>& data) { _data.setData(data); }

private:
    GreedyFormatter _data;
};

}  // namespace vormek::knx
