/*
 * Holds a byte run that swallows the rest of its view, capped by the maximum length; reading and
 * setting the data both apply that cap, and writing emits exactly the held bytes.
 */
#include "knx/GreedyFormatter.h"

namespace vormek::knx {

int GreedyFormatter::read(const Buffer& view)
{
    unsigned int count = view.getLength();
    // For example, a maximum of 4 over a 10-byte view takes 4 bytes and returns 4.
    if (_maximumLength >= 0 && static_cast<unsigned int>(_maximumLength) < count)
        count = static_cast<unsigned int>(_maximumLength);
    if (count == 0) {
        _data.clear();
        return 0;
    }
    const unsigned char* bytes = view.getBytes(0, count);
    _data.assign(bytes, bytes + count);
    return static_cast<int>(count);
}

int GreedyFormatter::write(const Buffer& view)
{
    // An empty run writes nothing and returns 0 through size().
    if (!_data.empty())
        view.setBytes(0, _data.data(), static_cast<unsigned int>(_data.size()));
    return size();
}

void GreedyFormatter::setData(const std::vector<unsigned char>& data)
{
    setData(data.data(), static_cast<unsigned int>(data.size()));
}

void GreedyFormatter::setData(const unsigned char* data, unsigned int count)
{
    if (_maximumLength >= 0 && static_cast<unsigned int>(_maximumLength) < count)
        count = static_cast<unsigned int>(_maximumLength);
    if (data == nullptr || count == 0)
        _data.clear();
    else
        _data.assign(data, data + count);
}

}  // namespace vormek::knx
