// The range-checked byte buffer under every frame of the SDK. A buffer is empty, a view of bytes
// that another object owns (a caller's array, a received datagram, a parent frame), or an owning
// copy. Frames are buffers with field accessors (see AbstractProtocolFrame); sub-frames and bodies
// are views into their parent's bytes, so decoding never copies. Every index and range is checked
// against the size and a failed check throws OutOfBoundsException without changing anything.
#pragma once

#include <Poco/Dynamic/Var.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vormek::utility {
class PropertyCollection;
}

namespace vormek::frame {

class Buffer {
public:
    using Ptr = std::shared_ptr<Buffer>;

    // An empty buffer: no data, size and capacity 0, not owning.
    Buffer();
    // view true: a view of the caller's length bytes; view false: an owning copy of them.
    Buffer(unsigned char* data, std::size_t length, bool view);
    // An owning copy of the bytes; an empty vector gives an empty buffer.
    explicit Buffer(const std::vector<unsigned char>& bytes);
    // Owning, size zero bytes; size 0 gives an empty buffer.
    explicit Buffer(std::size_t size);
    // Owning, capacity zero bytes of which size are valid; OutOfBoundsException when capacity < size.
    Buffer(std::size_t size, std::size_t capacity);
    // An owning source gives an owning copy with its size and capacity; a view gives the same view.
    Buffer(const Buffer& other);
    virtual ~Buffer();

    // Same as assign(other).
    Buffer& operator=(const Buffer& other);
    // From an owning source: an owning copy of its bytes, size and capacity. From a view or an
    // empty source: the same view. Assigning a buffer to itself does nothing.
    void assign(const Buffer& other);
    // An owning copy of the bytes (size = capacity = number of bytes).
    void assign(const std::vector<unsigned char>& bytes);
    // reserve(capacity), then size = length and the length bytes are copied to the data.
    void copy(const unsigned char* source, std::size_t length, std::size_t capacity);
    // Grows the capacity to at least the given one, moving the bytes into the own storage; the
    // bytes keep their offsets and the new ones are zero. OutOfBoundsException when capacity < size.
    void reserve(std::size_t capacity);
    // Changes only the size; OutOfBoundsException when size > capacity.
    void setSize(std::size_t size);

    std::size_t getSize() const { return size_; }
    std::size_t getCapacity() const { return capacity_; }
    unsigned char* getData() { return data_; }
    const unsigned char* getData() const { return data_; }
    // True when the data lies in the buffer's own storage.
    bool isOwning() const { return owns_; }

    unsigned char getByte(std::size_t index) const;
    void setByte(std::size_t index, unsigned char value);
    void setBits(std::size_t index, unsigned char mask);
    void clearBits(std::size_t index, unsigned char mask);

    unsigned char* getPointer(std::size_t index);
    const unsigned char* getPointer(std::size_t index) const;
    // Pointer to offset of a range of length bytes that must lie within the size.
    unsigned char* getPointer(std::size_t offset, std::size_t length);
    const unsigned char* getPointer(std::size_t offset, std::size_t length) const;

    // A view of the bytes offset .. offset + length - 1.
    Buffer getSubBuffer(std::size_t offset, std::size_t length) const;
    // A view of the bytes from offset to the end; an offset equal to the size gives an empty view.
    Buffer getSubBuffer(std::size_t offset) const;
    // size - offset, or 0 when offset is not below the size; never throws.
    std::size_t getRemainingSize(std::size_t offset) const;

    std::vector<unsigned char> getBytes() const;
    std::vector<unsigned char> getBytes(std::size_t offset) const;
    std::vector<unsigned char> getBytes(std::size_t offset, std::size_t length) const;
    // The same bytes as a description value (std::vector<unsigned char>), built without a copy.
    Poco::Dynamic::Var getBytesValue(std::size_t offset, std::size_t length) const;
    Poco::Dynamic::Var getBytesValue(std::size_t offset) const;
    // The range as text, ending before its first zero byte.
    std::string getString(std::size_t offset, std::size_t length) const;

    // Copies the first length bytes of source to offset, growing the buffer when the range runs
    // past its end. BufferTooSmallException when the source holds fewer than length bytes;
    // OutOfBoundsException when offset lies beyond the size.
    void setBuffer(std::size_t offset, std::size_t length, const Buffer& source);
    void setBuffer(std::size_t offset, const Buffer& source);
    // Nothing for an empty vector; otherwise setBuffer from a view of the bytes.
    void setBytes(std::size_t offset, std::size_t length, const std::vector<unsigned char>& bytes);

    // Writes "frame.data" (the bytes) and "frame.size" (unsigned int).
    virtual void toProperties(utility::PropertyCollection& properties) const;

protected:
    // Throws OutOfBoundsException unless offset + length lies within the size (no wrap-around).
    void checkRange(std::size_t offset, std::size_t length) const;

private:
    // Remaining length from offset for the offset-only forms; throws when offset > size.
    std::size_t tailLength(std::size_t offset) const;

    unsigned char* data_ = nullptr;
    std::vector<unsigned char> storage_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool owns_ = false;
};

}  // namespace vormek::frame
