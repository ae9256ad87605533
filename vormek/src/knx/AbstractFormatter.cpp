#include "knx/AbstractFormatter.h"

namespace vormek::knx {

int AbstractFormatter::decode(const std::vector<unsigned char>& bytes)
{
    // Reading never writes through the view, so viewing the caller's const bytes is safe.
    Buffer view(bytes.empty() ? nullptr : const_cast<unsigned char*>(bytes.data()),
                static_cast<unsigned int>(bytes.size()));
    return decodeBuffer(view);
}

int AbstractFormatter::decodeBuffer(const Buffer& view)
{
    beforeRead();
    const int consumed = read(view);
    afterRead();
    return consumed;
}

int AbstractFormatter::encode(std::vector<unsigned char>& bytes)
{
    const int total = size();
    // A negative size would convert to a huge size_t, so it yields an empty vector instead.
    bytes.resize(total > 0 ? static_cast<std::size_t>(total) : 0);
    return encodeBuffer(Buffer(bytes));
}

int AbstractFormatter::encodeBuffer(const Buffer& view)
{
    beforeWrite();
    const int written = write(view);
    afterWrite();
    return written;
}

}  // namespace vormek::knx
