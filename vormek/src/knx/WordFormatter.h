// Leaf formatter of one big-endian 16-bit word (addresses, object types, lengths).
#pragma once

#include "knx/AbstractFormatter.h"

namespace vormek::knx {

class WordFormatter : public AbstractFormatter
{
public:
    WordFormatter() = default;
    explicit WordFormatter(unsigned short value) : _value(value) {}

    int size() const override { return 2; }
    bool isValid() const override { return true; }
    int read(const Buffer& view) override;
    int write(const Buffer& view) override;

    unsigned short getValue() const { return _value; }
    void setValue(unsigned short value) { _value = value; }

private:
    unsigned short _value = 0;
};

}  // namespace vormek::knx
