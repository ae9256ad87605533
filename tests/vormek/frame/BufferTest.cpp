// The range-checked buffer: kinds (empty, view, owning), growth, range checks, assignment and the
// frame exceptions.
#include "frame/AbstractProtocolFrame.h"
#include "frame/Buffer.h"
#include "frame/FrameException.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using vormek::frame::AbstractProtocolFrame;
using vormek::frame::Buffer;
using vormek::frame::BufferTooSmallException;
using vormek::frame::FrameException;
using vormek::frame::OutOfBoundsException;
using Bytes = std::vector<unsigned char>;

TEST(Buffer, KindsOfConstruction) {
    const Buffer empty;
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_EQ(empty.getSize(), 0u);
    EXPECT_FALSE(empty.isOwning());

    unsigned char bytes[] = {1, 2, 3};
    // With the flag true the buffer views the caller's array. With false it makes an owning copy
    // at a different address.
    Buffer view(bytes, 3, true);
    EXPECT_EQ(view.getData(), bytes);
    EXPECT_FALSE(view.isOwning());
    Buffer copy(bytes, 3, false);
    EXPECT_NE(copy.getData(), bytes);
    EXPECT_TRUE(copy.isOwning());
    EXPECT_EQ(copy.getBytes(), Bytes({1, 2, 3}));

    // A zero size, like an empty byte vector, gives a non-owning empty buffer. Buffer(size,
    // capacity) zero-fills size bytes and throws when size exceeds capacity, as 3 over 2 does.
    const Buffer zero(std::size_t{0});
    EXPECT_FALSE(zero.isOwning());
    EXPECT_EQ(zero.getSize(), 0u);
    const Buffer sized(3, 8);
    EXPECT_EQ(sized.getSize(), 3u);
    EXPECT_EQ(sized.getCapacity(), 8u);
    EXPECT_EQ(sized.getBytes(), Bytes(3, 0));
    EXPECT_THROW(Buffer(3, 2), OutOfBoundsException);
    EXPECT_FALSE(Buffer(Bytes{}).isOwning());
}

TEST(Buffer, CopyConstructionKeepsTheKind) {
    unsigned char bytes[] = {1, 2, 3, 4};
    Buffer view(bytes, 4, true);
    // A copy of a view shares the caller's bytes, so a write through the copy shows in the
    // original. A copy of an owning buffer gets its own bytes and keeps the capacity.
    Buffer viewCopy(view);
    viewCopy.setByte(0, 9);
    EXPECT_EQ(view.getByte(0), 9);

    Buffer owning(2, 6);
    Buffer owningCopy(owning);
    owningCopy.setByte(0, 7);
    EXPECT_EQ(owning.getByte(0), 0);
    EXPECT_EQ(owningCopy.getCapacity(), 6u);
    EXPECT_TRUE(owningCopy.isOwning());
}

TEST(Buffer, RangeChecks) {
    Buffer buffer(Bytes{1, 2, 3, 4, 5});
    // An offset equal to the size gives an empty sub-buffer, and one past it throws.
    // getRemainingSize clamps to 0 instead of throwing; at offset 2 of 5 it gives 3.
    EXPECT_EQ(buffer.getSubBuffer(5).getSize(), 0u);
    EXPECT_THROW(buffer.getSubBuffer(6), OutOfBoundsException);
    EXPECT_EQ(buffer.getRemainingSize(6), 0u);
    EXPECT_EQ(buffer.getRemainingSize(2), 3u);
    EXPECT_THROW(buffer.getByte(5), OutOfBoundsException);
    EXPECT_THROW(buffer.getPointer(4, 2), OutOfBoundsException);
    // A length of size_t(-1) must not wrap the end offset back into range; it throws like any
    // other overrun.
    EXPECT_THROW(buffer.getBytes(1, static_cast<std::size_t>(-1)), OutOfBoundsException);
    EXPECT_THROW(buffer.setSize(6), OutOfBoundsException);
    EXPECT_EQ(buffer.getBytes(3), Bytes({4, 5}));

    // setBits ORs the mask in and clearBits removes it: 0x01 | 0xF0 = 0xF1, then clearing 0x01
    // leaves 0xF0.
    buffer.setBits(0, 0xF0);
    buffer.clearBits(0, 0x01);
    EXPECT_EQ(buffer.getByte(0), 0xF0);
    EXPECT_THROW(buffer.setBits(5, 1), OutOfBoundsException);
    EXPECT_EQ(buffer.getBytes(), Bytes({0xF0, 2, 3, 4, 5}));

    // A sub-buffer views its parent's bytes, so offset 1 of sub is offset 2 of buffer.
    Buffer sub = buffer.getSubBuffer(1, 2);
    sub.setByte(1, 0x33);
    EXPECT_EQ(buffer.getByte(2), 0x33);
}

TEST(Buffer, StringsEndAtTheFirstZero) {
    // getString stops at the first zero inside the requested length, but the whole length must
    // still fit in the buffer.
    EXPECT_EQ(Buffer(Bytes{0x41, 0x42, 0x00, 0x43}).getString(0, 4), "AB");
    EXPECT_EQ(Buffer(Bytes{0x41, 0x42, 0x43}).getString(0, 3), "ABC");
    EXPECT_THROW(Buffer(Bytes{0x41}).getString(0, 2), OutOfBoundsException);
}

TEST(Buffer, SetBufferGrowsAndChecks) {
    Buffer owning(Bytes{1, 2, 3, 4, 5});
    // Writing 4 bytes at offset 3 of a 5-byte buffer grows it, so size and capacity both become 7.
    owning.setBuffer(3, Buffer(Bytes{9, 9, 9, 9}));
    EXPECT_EQ(owning.getSize(), 7u);
    EXPECT_EQ(owning.getCapacity(), 7u);
    EXPECT_EQ(owning.getBytes(), Bytes({1, 2, 3, 9, 9, 9, 9}));

    unsigned char caller[] = {1, 2, 3, 4};
    Buffer view(caller, 4, true);
    // Growing a view first moves it into owned storage, so the caller's array keeps its old bytes.
    view.setBuffer(2, Buffer(Bytes{7, 7, 7, 7}));
    EXPECT_TRUE(view.isOwning());
    EXPECT_EQ(view.getBytes(), Bytes({1, 2, 7, 7, 7, 7}));
    EXPECT_EQ(caller[2], 3);

    // The source must hold the requested length. A zero-length write passes even at offset 100,
    // but a one-byte write at 8, past the size of 7, is out of bounds.
    EXPECT_THROW(owning.setBuffer(0, 3, Buffer(Bytes{1, 2})), BufferTooSmallException);
    EXPECT_NO_THROW(owning.setBuffer(100, 0, Buffer()));
    EXPECT_THROW(owning.setBuffer(8, Buffer(Bytes{1})), OutOfBoundsException);
    owning.setBytes(0, 0, Bytes{});
    EXPECT_EQ(owning.getByte(0), 1);
}

TEST(Buffer, SetBufferFromItsOwnBytesSurvivesGrowth) {
    Buffer buffer(Bytes{1, 2, 3});
    // The source views the buffer's own bytes, which growth reallocates. The result proves those
    // bytes were read intact: 3 bytes written at offset 2 give 5.
    buffer.setBuffer(2, buffer.getSubBuffer(0));
    EXPECT_EQ(buffer.getBytes(), Bytes({1, 2, 1, 2, 3}));
}

TEST(Buffer, ReserveKeepsOffsetsAndZeroFills) {
    unsigned char caller[] = {5, 6};
    Buffer view(caller, 2, true);
    // Reserving turns a view into owned storage without changing its size. Bytes that setSize
    // exposes later read as zero, and reserving below the current capacity throws.
    view.reserve(4);
    EXPECT_TRUE(view.isOwning());
    EXPECT_EQ(view.getSize(), 2u);
    view.setSize(4);
    EXPECT_EQ(view.getBytes(), Bytes({5, 6, 0, 0}));
    EXPECT_THROW(view.reserve(3), OutOfBoundsException);
}

TEST(Buffer, AssigningAViewMakesAView) {
    Buffer target(Bytes(10, 1));
    unsigned char caller[] = {4, 5};
    // Assigning a view makes the target a view of the same bytes, and its former ten owned bytes
    // are dropped.
    target.assign(Buffer(caller, 2, true));
    EXPECT_FALSE(target.isOwning());
    EXPECT_EQ(target.getData(), caller);
    EXPECT_EQ(target.getSize(), 2u);
}

// Assigning an owning buffer must give an owning copy whatever the target was before: it must not
// write into bytes the target only viewed, nor fail because the target used to be larger.
TEST(Buffer, AssigningAnOwningBufferAlwaysCopies) {
    unsigned char caller[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Buffer target(caller, 10, true);
    const Buffer source(2, 4);
    target = source;
    EXPECT_TRUE(target.isOwning());
    EXPECT_EQ(target.getSize(), 2u);
    EXPECT_EQ(target.getCapacity(), 4u);
    EXPECT_EQ(caller[0], 1);
    EXPECT_EQ(caller[1], 2);

    Buffer large(Bytes(10, 1));
    large.assign(source);
    EXPECT_EQ(large.getBytes(), Bytes({0, 0}));
    EXPECT_EQ(large.getCapacity(), 4u);

    // Self-assignment must leave the contents as they were.
    large.assign(large);
    EXPECT_EQ(large.getSize(), 2u);
}

TEST(Buffer, AssigningAViewOfItsOwnBytesKeepsThem) {
    Buffer buffer(Bytes{1, 2, 3, 4});
    // The source views bytes the target itself owns, so those bytes must be copied before the old
    // storage goes.
    buffer.assign(buffer.getSubBuffer(1, 2));
    EXPECT_EQ(buffer.getBytes(), Bytes({2, 3}));
}

TEST(Buffer, CopyChecksCapacityAndLength) {
    Buffer buffer(Bytes{1, 2, 3});
    const unsigned char source[] = {7, 8};
    EXPECT_THROW(buffer.copy(source, 2, 2), OutOfBoundsException);
    EXPECT_THROW(buffer.copy(source, 5, 4), OutOfBoundsException);
    // The copy sets the size to the copied length and the capacity to the third argument.
    buffer.copy(source, 2, 6);
    EXPECT_EQ(buffer.getBytes(), Bytes({7, 8}));
    EXPECT_EQ(buffer.getCapacity(), 6u);
}

TEST(Buffer, DescribesItsBytes) {
    vormek::utility::PropertyCollection empty;
    // Even an empty buffer reports an empty frame.data and a frame.size of 0.
    Buffer().toProperties(empty);
    EXPECT_EQ(empty.getProperty("frame.data").extract<Bytes>(), Bytes{});
    EXPECT_EQ(empty.getProperty("frame.size").extract<unsigned int>(), 0u);

    vormek::utility::PropertyCollection full;
    std::unique_ptr<Buffer> frame = std::make_unique<AbstractProtocolFrame>(Bytes{1, 2});
    // A derived frame describes itself through the same call made on a Buffer pointer.
    frame->toProperties(full);
    EXPECT_EQ(full.getProperty("frame.data").extract<Bytes>(), Bytes({1, 2}));
    EXPECT_EQ(full.getProperty("frame.size").extract<unsigned int>(), 2u);
}

TEST(FrameException, CodesAndTexts) {
    // The exception code is whatever the caller passes; the text comes from the exception type.
    const OutOfBoundsException outOfBounds(0x7001);
    EXPECT_EQ(outOfBounds.displayText(), "Index is out of bounds");
    EXPECT_EQ(outOfBounds.code(), 0x7001);

    const BufferTooSmallException tooSmall(0x7002);
    // clone keeps the derived type and the code, and rethrow throws the derived type again.
    std::unique_ptr<Poco::Exception> clone(tooSmall.clone());
    EXPECT_NE(dynamic_cast<BufferTooSmallException*>(clone.get()), nullptr);
    EXPECT_EQ(clone->code(), 0x7002);
    EXPECT_EQ(clone->displayText(), "Buffer size mismatch");
    EXPECT_THROW(tooSmall.rethrow(), BufferTooSmallException);
    EXPECT_STREQ(FrameException().name(), "vormekFrame exception");

    try {
        // Reading from an empty buffer throws a FrameException carrying code 0x7001.
        Buffer().getByte(0);
        FAIL();
    } catch (const FrameException& error) {
        EXPECT_EQ(error.code(), 0x7001);
    }
}

TEST(AbstractProtocolFrame, BigEndianFieldsAndGuardedDescription) {
    AbstractProtocolFrame frame(std::size_t{7});
    // Fields are big-endian, so 0x1234 is stored as the bytes 12 34.
    frame.setUInt16(0, 0x1234);
    frame.setUInt32(2, 0xC0A8010A);
    EXPECT_EQ(frame.getBytes(0, 6), Bytes({0x12, 0x34, 0xC0, 0xA8, 0x01, 0x0A}));
    EXPECT_EQ(frame.getUInt16(0), 0x1234);
    EXPECT_EQ(frame.getUInt32(2), 0xC0A8010Au);
    // setUInt48 overwrites the first six bytes; 0xFFFFFFFFFFFF is 281474976710655.
    frame.setUInt48(0, 0x0000FFFFFFFFFFFFull);
    EXPECT_EQ(frame.getUInt48(0), 281474976710655ull);
    // Two bytes at offset 6 would end at 8, past the size of 7.
    EXPECT_THROW(frame.getUInt16(6), OutOfBoundsException);
    EXPECT_TRUE(frame.isValid());

    vormek::utility::PropertyCollection properties;
    // describeField stores the getter's value, or "---" when the getter throws, and a failing
    // field does not stop later ones. "before" reads byte 6, still zero from construction, and
    // "after" reads byte 0, which setUInt48 set to 0xFF.
    AbstractProtocolFrame::describeField(properties, "before", [&] { return frame.getByte(6); });
    AbstractProtocolFrame::describeField(properties, "short", [&] { return frame.getUInt16(6); });
    AbstractProtocolFrame::describeField(properties, "after", [&] { return frame.getByte(0); });
    EXPECT_EQ(properties.getProperty("before").extract<unsigned char>(), 0);
    EXPECT_EQ(properties.getStringProperty("short"), "---");
    EXPECT_EQ(properties.getProperty("after").extract<unsigned char>(), 0xFF);
}
