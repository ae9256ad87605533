// Leaf formatter of a byte run that takes the rest of its view (payloads, data fields), cut to a
// maximum length when one is set (negative: no limit). It belongs last in a composite.
#pragma once

#include "knx/AbstractFormatter.h"

#include <vector>

namespace vormek::knx {

class GreedyFormatter : public AbstractFormatter
{
public:
    GreedyFormatter() = default;
    explicit GreedyFormatter(int maximumLength) : _maximumLength(maximumLength) {}

    int size() const override { return static_cast<int>(_data.size()); }
    bool isValid() const override { return true; }
    int read(const Buffer& view) override;
    int write(const Buffer& view) override;

    const std::vector<unsigned char>& getData() const { return _data; }
    // Copies the bytes in, cut to the maximum length when one is set.
    void setData(const std::vector<unsigned char>& data);
    void setData(const unsigned char* data, unsigned int count);

    int getMaximumLength() const { return _maximumLength; }
    void setMaximumLength(int maximumLength) { _maximumLength = maximumLength; }

private:
    std::vector<unsigned char> _data;
    int _maximumLength = -1;
};

}  // namespace vormek::knx
