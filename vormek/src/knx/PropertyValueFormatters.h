// Payloads of the property value services behind the APCI byte: object index, property id, then
// the element count (4 bits) and start index (12 bits); responses and writes add the data.
#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/GreedyFormatter.h"
#include "knx/TupleFormatter.h"

#include <vector>

namespace vormek::knx {

// Count (4 bits) and start index (12 bits).
using PropertyValue_Read_Tuple_Formatter = TupleFormatter<4, 12>;

class PropertyValue_Read_Formatter : public Formatter
{
public:
    PropertyValue_Read_Formatter()
    {
        addFormatter(&_objectIndex);
        addFormatter(&_propertyId);
        addFormatter(&_countAndStartIndex);
    }

    unsigned char getObjectIndex() const { return _objectIndex.getValue(); }
    void setObjectIndex(unsigned char index) { _objectIndex.setValue(index); }
    unsigned char getPropertyId() const { return _propertyId.getValue(); }
    void setPropertyId(unsigned char id) { _propertyId.setValue(id); }
    // Kept as given, written to four bits (16 is written as 0).
    unsigned char getCount() const { return static_cast<unsigned char>(_countAndStartIndex.getValue(0)); }
    void setCount(unsigned char count) { _countAndStartIndex.setValue(0, count); }
    unsigned short getStartIndex() const { return static_cast<unsigned short>(_countAndStartIndex.getValue(1)); }
    void setStartIndex(unsigned short index) { _countAndStartIndex.setValue(1, index); }

private:
    ByteFormatter _objectIndex;
    ByteFormatter _propertyId;
    PropertyValue_Read_Tuple_Formatter _countAndStartIndex;
};

class PropertyValue_Data_Formatter : public PropertyValue_Read_Formatter
{
public:
    PropertyValue_Data_Formatter() { addFormatter(&_data); }

    const std::vector<unsigned char>& getData() const { return _data.getData(); }
    void setData(const std::vector<unsigned char>& data) { _data.setData(data); }

private:
    GreedyFormatter _data;
};

}  // namespace vormek::knx
