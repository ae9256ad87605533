// The empty field: services without a payload carry one so that every telegram has the same shape.
#pragma once

#include "knx/AbstractFormatter.h"

namespace vormek::knx {

class NullFormatter : public AbstractFormatter
{
public:
    int size() const override { return 0; }
    bool isValid() const override { return true; }
    int read(const Buffer&) override { return 0; }
    int write(const Buffer&) override { return 0; }
};

}  // namespace vormek::knx
