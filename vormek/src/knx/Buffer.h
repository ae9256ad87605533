// A guarded, non-owning byte view. Every telegram formatter reads and writes its field through
// one of these: the view never allocates, frees or grows, and every access tests its highest
// index first and throws Poco::Exception "Invalid Buffer" (code 0) instead of leaving the view.
#pragma once

#include <vector>

namespace vormek::knx {

class Buffer
{
public:
    Buffer() = default;
    Buffer(unsigned char* data, unsigned int length);
    explicit Buffer(std::vector<unsigned char>& bytes);
    virtual ~Buffer() = default;

    Buffer(const Buffer&) = default;
    Buffer& operator=(const Buffer&) = default;

    unsigned char* getData() const { return _data; }
    unsigned int getLength() const { return _length; }

    unsigned char getByte(unsigned int index) const;
    void setByte(unsigned int index, unsigned char value) const;

    // Big-endian: the high byte at index, the low byte at index + 1.
    unsigned short getWord(unsigned int index) const;
    void setWord(unsigned int index, unsigned short value) const;

    // Pointer to count bytes from offset, after testing that the last of them is inside the view.
    const unsigned char* getBytes(unsigned int offset, unsigned int count) const;
    // Copies count bytes in; a null source or a count of 0 does nothing and tests nothing.
    void setBytes(unsigned int offset, const unsigned char* source, unsigned int count) const;

    // Passes when the view has bytes and index < length; throws "Invalid Buffer" otherwise.
    void checkIndex(unsigned long long index) const;

private:
    unsigned char* _data = nullptr;
    unsigned int _length = 0;
};

// The view type the composite's write walk hands to each child; it adds nothing to Buffer.
template <typename B>
class BufferDecorator : public B
{
public:
    using B::B;
};

}  // namespace vormek::knx
