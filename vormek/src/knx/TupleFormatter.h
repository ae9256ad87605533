// A run of packed bit fields: up to ten unsigned values whose widths (in bits, 0 = unused) are
// fixed by the template arguments and add up to whole bytes. Field i begins right after field i-1,
// counted from the most significant bit of byte 0. Property headers use it (count/start index).
#pragma once

#include "knx/AbstractFormatter.h"
#include "knx/BitField.h"

#include <array>

namespace vormek::knx {

template <unsigned W1, unsigned W2 = 0, unsigned W3 = 0, unsigned W4 = 0, unsigned W5 = 0,
          unsigned W6 = 0, unsigned W7 = 0, unsigned W8 = 0, unsigned W9 = 0, unsigned W10 = 0>
class TupleFormatter : public AbstractFormatter
{
public:
    static constexpr std::array<unsigned, 10> Widths{W1, W2, W3, W4, W5, W6, W7, W8, W9, W10};
    static constexpr unsigned TotalBits = W1 + W2 + W3 + W4 + W5 + W6 + W7 + W8 + W9 + W10;
    static_assert(TotalBits % 8 == 0, "the fields must fill whole bytes");
    static_assert(W1 <= 32 && W2 <= 32 && W3 <= 32 && W4 <= 32 && W5 <= 32 && W6 <= 32 && W7 <= 32
                      && W8 <= 32 && W9 <= 32 && W10 <= 32,
                  "a field holds at most 32 bits");

    int size() const override { return static_cast<int>(TotalBits / 8); }
    bool isValid() const override { return true; }

    int read(const Buffer& view) override
    {
        unsigned position = 0;
        for (std::size_t i = 0; i < Widths.size(); ++i) {
            if (Widths[i] != 0)
                _values[i] = readBits(position / 8, position % 8, Widths[i], view);
            position += Widths[i];
        }
        return size();
    }

    int write(const Buffer& view) override
    {
        unsigned position = 0;
        for (std::size_t i = 0; i < Widths.size(); ++i) {
            if (Widths[i] != 0)
                writeBits(position / 8, position % 8, Widths[i], view, _values[i]);
            position += Widths[i];
        }
        return size();
    }

    // Field index 0 to 9; values are kept as given and written to their width.
    unsigned int getValue(std::size_t field) const { return _values.at(field); }
    void setValue(std::size_t field, unsigned int value) { _values.at(field) = value; }

private:
    std::array<unsigned int, 10> _values{};
};

}  // namespace vormek::knx
