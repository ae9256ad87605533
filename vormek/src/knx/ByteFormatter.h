// Leaf formatter of one byte; the field formatters and telegrams build on it.
#pragma once

#include "knx/AbstractFormatter.h"

namespace vormek::knx {

class ByteFormatter : public AbstractFormatter
{
public:
    ByteFormatter() = default;
    explicit ByteFormatter(unsigned char value) : _value(value) {}

    int size() const override { return 1; }
    bool isValid() const override { return true; }
    int read(const Buffer& view) override;
    int write(const Buffer& view) override;

    unsigned char getValue() const { return _value; }
    void setValue(unsigned char value) { _value = value; }

private:
    unsigned char _value = 0;
};

}  // namespace vormek::knx
