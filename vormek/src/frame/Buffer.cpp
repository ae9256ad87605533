/*
 * Implements the buffer as a data pointer, a size and a capacity. These lie either over its own
 * storage_ vector (owns_ true, data_ pointing into storage_) or over memory held elsewhere (owns_
 * false, storage_ empty). Each indexed read or write checks its range with checkRange before
 * touching data_. Growing goes through reserve, which turns a view into an owning buffer. Writers
 * whose source may lie in their own storage (copy, setBuffer) first take a temporary copy of the
 * source, since growing can release the storage it points into.
 */
#include "frame/Buffer.h"

#include "frame/FrameException.h"
#include "frame/FrameKeys.h"
#include "utility/BytesValue.h"
#include "utility/PropertyCollection.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vormek::frame {

Buffer::Buffer() = default;

// A view keeps the caller's pointer, so those bytes must outlive the buffer; the owning path
// copies them, and a zero length leaves the buffer empty rather than owning an empty vector.
Buffer::Buffer(unsigned char* data, std::size_t length, bool view) {
    if (view) {
        data_ = data;
        size_ = capacity_ = length;
    } else if (length > 0) {
        assign(std::vector<unsigned char>(data, data + length));
    }
}

Buffer::Buffer(const std::vector<unsigned char>& bytes) {
    if (!bytes.empty())
        assign(bytes);
}

Buffer::Buffer(std::size_t size) : Buffer(size, size) {}

// Zero-filled storage of capacity bytes, of which only size count as valid: Buffer(2, 8) owns
// eight zero bytes and getSize reports 2. A capacity of 0 (and so size 0) leaves the buffer empty.
Buffer::Buffer(std::size_t size, std::size_t capacity) {
    if (capacity < size)
        throw OutOfBoundsException(OutOfBoundsCode);
    if (capacity > 0) {
        assign(std::vector<unsigned char>(capacity, 0));
        size_ = size;
    }
}

// The owning branch copies the whole storage, so bytes between size and capacity come along too;
// the view branch shares the other buffer's bytes, which must stay alive.
Buffer::Buffer(const Buffer& other) {
    if (other.owns_) {
        assign(other.storage_);
        size_ = other.size_;
    } else {
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
    }
}

Buffer::~Buffer() = default;

Buffer& Buffer::operator=(const Buffer& other) {
    assign(other);
    return *this;
}

void Buffer::assign(const Buffer& other) {
    if (this == &other)
        return;
    // An owning source is copied whole, whatever this buffer held before. A view into this
    // buffer's own storage is turned into an owning copy too, as the storage it points into is
    // about to be released.
    const bool viewsOwnStorage = owns_ && other.data_ != nullptr && other.data_ >= storage_.data() &&
                                 other.data_ < storage_.data() + storage_.size();
    if (other.owns_ || viewsOwnStorage) {
        // Copies up to the capacity, not the size, so spare bytes survive and the capacity is
        // kept; a sub-buffer view has capacity equal to its length, so only its range is copied.
        std::vector<unsigned char> bytes(other.data_, other.data_ + other.capacity_);
        assign(bytes);
        size_ = other.size_;
        return;
    }
    // Swapping with an empty vector releases the old storage's memory, which clear would keep.
    std::vector<unsigned char>().swap(storage_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    owns_ = false;
}

void Buffer::assign(const std::vector<unsigned char>& bytes) {
    storage_ = bytes;
    data_ = storage_.empty() ? nullptr : storage_.data();
    size_ = capacity_ = storage_.size();
    owns_ = true;
}

void Buffer::copy(const unsigned char* source, std::size_t length, std::size_t capacity) {
    if (capacity < size_)
        throw OutOfBoundsException(OutOfBoundsCode);
    if (length > capacity)
        throw OutOfBoundsException(OutOfBoundsCode);
    // The source may lie in the storage that growing releases.
    const std::vector<unsigned char> bytes(source, source + length);
    // When the capacity does not exceed the current one, reserve changes nothing, so a view stays
    // a view and the bytes are written into the memory it views.
    reserve(capacity);
    size_ = length;
    if (length > 0)
        std::memcpy(data_, bytes.data(), length);
}

// Only grows. An owning buffer resizes its vector and keeps even the bytes past the size; a view
// gets fresh zeroed storage with only its size bytes copied. A 4-byte view reserved to 8 becomes
// an owning buffer with 4 copied bytes and 4 zeros.
void Buffer::reserve(std::size_t capacity) {
    if (capacity < size_)
        throw OutOfBoundsException(OutOfBoundsCode);
    if (capacity <= capacity_)
        return;
    if (owns_) {
        storage_.resize(capacity, 0);
    } else {
        std::vector<unsigned char> grown(capacity, 0);
        if (size_ > 0)
            std::memcpy(grown.data(), data_, size_);
        storage_.swap(grown);
    }
    // resize may reallocate, so data_ is re-pointed in both branches.
    data_ = storage_.data();
    capacity_ = capacity;
    owns_ = true;
}

void Buffer::setSize(std::size_t size) {
    if (size > capacity_)
        throw OutOfBoundsException(OutOfBoundsCode);
    size_ = size;
}

void Buffer::checkRange(std::size_t offset, std::size_t length) const {
    // Testing offset first keeps size_ - offset from wrapping, and comparing length with that
    // remainder avoids overflowing offset + length. With size 10, offset 8 and length 3, 3 exceeds
    // the remaining 2 and throws; an empty range at offset == size passes.
    if (offset > size_ || length > size_ - offset)
        throw OutOfBoundsException(OutOfBoundsCode);
}

std::size_t Buffer::tailLength(std::size_t offset) const {
    if (offset > size_)
        throw OutOfBoundsException(OutOfBoundsCode);
    return size_ - offset;
}

unsigned char Buffer::getByte(std::size_t index) const {
    // A one-byte range, so an index equal to the size throws.
    checkRange(index, 1);
    return data_[index];
}

void Buffer::setByte(std::size_t index, unsigned char value) {
    checkRange(index, 1);
    data_[index] = value;
}

void Buffer::setBits(std::size_t index, unsigned char mask) {
    checkRange(index, 1);
    data_[index] |= mask;
}

void Buffer::clearBits(std::size_t index, unsigned char mask) {
    checkRange(index, 1);
    data_[index] &= static_cast<unsigned char>(~mask);
}

unsigned char* Buffer::getPointer(std::size_t index) {
    checkRange(index, 1);
    return data_ + index;
}

const unsigned char* Buffer::getPointer(std::size_t index) const {
    checkRange(index, 1);
    return data_ + index;
}

unsigned char* Buffer::getPointer(std::size_t offset, std::size_t length) {
    checkRange(offset, length);
    return data_ + offset;
}

const unsigned char* Buffer::getPointer(std::size_t offset, std::size_t length) const {
    checkRange(offset, length);
    return data_ + offset;
}

Buffer Buffer::getSubBuffer(std::size_t offset, std::size_t length) const {
    checkRange(offset, length);
    // The view shares these bytes and is valid only while they stay alive and in place; reserve or
    // assign on this buffer can release them. An empty range gives a view with no data pointer,
    // like a default buffer.
    return Buffer(length == 0 ? nullptr : data_ + offset, length, true);
}

Buffer Buffer::getSubBuffer(std::size_t offset) const {
    return getSubBuffer(offset, tailLength(offset));
}

std::size_t Buffer::getRemainingSize(std::size_t offset) const {
    return offset < size_ ? size_ - offset : 0;
}

std::vector<unsigned char> Buffer::getBytes() const {
    return getBytes(0, size_);
}

std::vector<unsigned char> Buffer::getBytes(std::size_t offset) const {
    return getBytes(offset, tailLength(offset));
}

std::vector<unsigned char> Buffer::getBytes(std::size_t offset, std::size_t length) const {
    checkRange(offset, length);
    // Returning here avoids pointer arithmetic on data_, which may be null.
    if (length == 0)
        return {};
    return std::vector<unsigned char>(data_ + offset, data_ + offset + length);
}

Poco::Dynamic::Var Buffer::getBytesValue(std::size_t offset, std::size_t length) const {
    checkRange(offset, length);
    return utility::bytesValue(data_ + offset, length);
}

Poco::Dynamic::Var Buffer::getBytesValue(std::size_t offset) const {
    return getBytesValue(offset, tailLength(offset));
}

std::string Buffer::getString(std::size_t offset, std::size_t length) const {
    checkRange(offset, length);
    if (length == 0)
        return {};
    const unsigned char* begin = data_ + offset;
    // The bytes 41 42 00 43 over length 4 give a two-character string; without a zero byte the
    // whole range is taken.
    const unsigned char* end = std::find(begin, begin + length, 0);
    return std::string(begin, end);
}

void Buffer::setBuffer(std::size_t offset, std::size_t length, const Buffer& source) {
    if (source.size_ < length)
        throw BufferTooSmallException(BufferTooSmallCode);
    // Length 0 returns before the offset check, so an empty copy never throws, even for an offset
    // past the end.
    if (length == 0)
        return;
    // Comparing with the largest size_t keeps offset + length from wrapping.
    if (offset > size_ || length > std::numeric_limits<std::size_t>::max() - offset)
        throw OutOfBoundsException(OutOfBoundsCode);
    const std::size_t end = offset + length;
    // With size 6, offset 4 and length 4, end is 8: the source is copied aside, the capacity grows
    // to at least 8 and the size becomes 8, bytes 6 and 7 coming from the source.
    if (end > size_) {
        // The source may lie in the storage that growing releases.
        const std::vector<unsigned char> bytes(source.data_, source.data_ + length);
        reserve(end);
        size_ = end;
        std::memcpy(data_ + offset, bytes.data(), length);
    } else {
        // memmove, as the source may be a view overlapping this buffer's range.
        std::memmove(data_ + offset, source.data_, length);
    }
}

void Buffer::setBuffer(std::size_t offset, const Buffer& source) {
    setBuffer(offset, source.size_, source);
}

void Buffer::setBytes(std::size_t offset, std::size_t length, const std::vector<unsigned char>& bytes) {
    if (bytes.empty())
        return;
    // setBuffer only reads from the view, so the const_cast never leads to a write into the
    // vector; a length above the vector's size throws BufferTooSmallException.
    setBuffer(offset, length, Buffer(const_cast<unsigned char*>(bytes.data()), bytes.size(), true));
}

void Buffer::toProperties(utility::PropertyCollection& properties) const {
    properties.setProperty(keys::FrameData, utility::bytesValue(data_, size_));
    properties.setProperty(keys::FrameSize, Poco::Dynamic::Var(static_cast<unsigned int>(size_)));
}

}  // namespace vormek::frame
