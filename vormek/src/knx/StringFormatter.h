// Leaf formatter of a fixed-width, zero-padded text field (the 30-byte friendly name of the
// KNXnet/IP device information block). The text holds the raw bytes as on the wire; a written
// field always ends with a zero byte, so at most Width - 1 characters reach the wire.
#pragma once

#include "knx/AbstractFormatter.h"

#include <algorithm>
#include <string>

namespace vormek::knx {

template <unsigned int Width>
class StringFormatter : public AbstractFormatter
{
    static_assert(Width > 0, "a text field needs room for its terminating zero byte");

public:
    int size() const override { return static_cast<int>(Width); }
    bool isValid() const override { return true; }

    // The bytes before the first zero byte of the field, or all of them when there is none.
    int read(const Buffer& view) override
    {
        const char* bytes = reinterpret_cast<const char*>(view.getBytes(0, Width));
        _text.assign(bytes, std::find(bytes, bytes + Width, '\0'));
        return size();
    }

    // The text cut or zero-padded to the width, the last byte zero.
    int write(const Buffer& view) override
    {
        unsigned char bytes[Width] = {};
        std::copy_n(_text.begin(), std::min<std::size_t>(_text.size(), Width - 1), bytes);
        view.setBytes(0, bytes, Width);
        return size();
    }

    const std::string& getValue() const { return _text; }
    void setValue(const std::string& text) { _text = text; }

private:
    std::string _text;
};

}  // namespace vormek::knx
