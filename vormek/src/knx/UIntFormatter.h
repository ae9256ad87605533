// Leaf formatter of one big-endian 32-bit double word (access keys). Reading from fewer than four
// bytes throws Poco::Exception "Buffer Overrun".
#pragma once

#include "knx/AbstractFormatter.h"

namespace vormek::knx {

class UIntFormatter : public AbstractFormatter
{
public:
    UIntFormatter() = default;
    explicit UIntFormatter(unsigned int value) : _value(value) {}

    int size() const override { return 4; }
    bool isValid() const override { return true; }
    int read(const Buffer& view) override;
    int write(const Buffer& view) override;

    unsigned int getValue() const { return _value; }
    void setValue(unsigned int value) { _value = value; }

private:
    unsigned int _value = 0;
};

}  // namespace vormek::knx
