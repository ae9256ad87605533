// Leaf formatter of a six-byte value (KNX serial number, RF domain address).
#pragma once

#include "access/ip/details/SixByteArray.h"
#include "knx/AbstractFormatter.h"

namespace vormek::knx {

class SerialNumberFormatter : public AbstractFormatter
{
public:
    int size() const override { return static_cast<int>(SixByteArray::Size); }
    bool isValid() const override { return true; }
    void setDefaults() override { _value = SixByteArray(); }
    int read(const Buffer& view) override;
    int write(const Buffer& view) override;

    const SixByteArray& getValue() const { return _value; }
    void setValue(const SixByteArray& value) { _value = value; }

private:
    SixByteArray _value;
};

}  // namespace vormek::knx
