// The byte view and the field formatters: bounds of every access, the bit-field packing, the
// composite walk and the decode/encode entry points.
#include "knx/BitField.h"
#include "knx/Buffer.h"
#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/GreedyFormatter.h"
#include "knx/NullFormatter.h"
#include "knx/SerialNumberFormatter.h"
#include "knx/TupleFormatter.h"
#include "knx/UIntFormatter.h"
#include "knx/WordFormatter.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include <functional>

using namespace vormek::knx;
using Bytes = std::vector<unsigned char>;

namespace {

// Runs the call and returns the text of the Poco::Exception it throws ("" when it throws none).
std::string failureText(const std::function<void()>& call)
{
    // Unlike the address helper, this one gives no syntax exceptions a special text; every caught
    // exception must have code 0.
    try {
        call();
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.code(), 0);
        return e.message();
    }
    return "";
}

// A composite of a byte, a word and a greedy tail, as telegrams are built.
class SampleTelegram : public Formatter
{
public:
    // The children are registered in this order, and decode and encode visit them in it, each on
    // its own part of the view; the composite holds pointers to its own members.
    SampleTelegram()
    {
        addFormatter(&code);
        addFormatter(&word);
        addFormatter(&tail);
    }

    // The hooks leave a trace: "W" before each encode and "R" after each complete decode.
    void beforeWrite() override { calls += "W"; }
    void afterRead() override { calls += "R"; }

    ByteFormatter code;
    WordFormatter word;
    // The greedy tail takes whatever the byte and the word leave over.
    GreedyFormatter tail;
    std::string calls;
};

}  // namespace

TEST(KnxBuffer, EveryAccessTestsItsHighestIndex)
{
    Bytes bytes{0x12, 0x34, 0x56};
    const Buffer view(bytes);
    EXPECT_EQ(view.getByte(2), 0x56);
    // Words are read with the high byte first: bytes 1 and 2 give 0x3456.
    EXPECT_EQ(view.getWord(1), 0x3456);
    EXPECT_EQ(failureText([&] { view.getByte(3); }), "Invalid Buffer");
    // The word at the last index reaches one byte past the view.
    EXPECT_EQ(failureText([&] { view.getWord(2); }), "Invalid Buffer");
    EXPECT_EQ(failureText([&] { view.getBytes(1, 3); }), "Invalid Buffer");
    // Indices near the top of the range must not wrap around into the view.
    EXPECT_EQ(failureText([&] { view.getWord(0xFFFFFFFF); }), "Invalid Buffer");
    EXPECT_EQ(failureText([&] { view.getBytes(0xFFFFFFFE, 4); }), "Invalid Buffer");

    // Writes go through the view into the vector it was made from.
    view.setWord(0, 0xABCD);
    view.setByte(2, 0xEF);
    EXPECT_EQ(bytes, (Bytes{0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(failureText([&] { view.setByte(3, 0); }), "Invalid Buffer");
    // A failed write leaves the bytes alone.
    EXPECT_EQ(failureText([&] { view.setWord(2, 0x1111); }), "Invalid Buffer");
    EXPECT_EQ(bytes, (Bytes{0xAB, 0xCD, 0xEF}));
}

TEST(KnxBuffer, EmptyViewRefusesAccessButAcceptsEmptyCopies)
{
    const Buffer empty;
    Bytes none;
    EXPECT_EQ(failureText([&] { empty.getByte(0); }), "Invalid Buffer");
    EXPECT_EQ(failureText([&] { Buffer(none).getByte(0); }), "Invalid Buffer");
    const unsigned char source = 1;
    EXPECT_EQ(failureText([&] { empty.setBytes(0, nullptr, 5); }), "");
    // A copy of zero bytes touches nothing, so even index 7 on an empty view is accepted.
    EXPECT_EQ(failureText([&] { empty.setBytes(7, &source, 0); }), "");
    EXPECT_EQ(failureText([&] { empty.setBytes(0, &source, 1); }), "Invalid Buffer");
}

TEST(KnxBitField, ReadsAndWritesFieldsMostSignificantBitFirst)
{
    Bytes bytes{0x2A, 0xBC};
    const Buffer view(bytes);
    // The arguments are byte index, bit offset from the top of that byte, and width: from bit 4 of
    // 0x2A 0xBC, twelve bits give 0xABC.
    EXPECT_EQ(readBits(0, 4, 12, view), 0xABCu);
    EXPECT_EQ(readBits(0, 0, 4, view), 0x2u);
    EXPECT_EQ(readBits(0, 0, 16, view), 0x2ABCu);
    EXPECT_EQ(readBits(1, 0, 8, view), 0xBCu);
    // The last bit of 0x2A is 0 and the first bit of 0xBC is 1, giving binary 01 = 1.
    EXPECT_EQ(readBits(0, 7, 2, view), 0x1u);  // across the byte border
    // Eight bits from bit 4 of byte 1 reach into a third byte the view lacks.
    EXPECT_EQ(failureText([&] { readBits(1, 4, 8, view); }), "Invalid Buffer");

    Bytes target{0xF0, 0x00};
    // Bits outside the field are kept: the high nibble 0xF of byte 0 stays, giving 0xF1 0x23.
    writeBits(0, 4, 12, Buffer(target), 0x123);
    EXPECT_EQ(target, (Bytes{0xF1, 0x23}));
    writeBits(0, 0, 4, Buffer(target), 0xFFFFFFFA);  // only the low four bits count
    EXPECT_EQ(target, (Bytes{0xA1, 0x23}));
    writeBits(0, 0, 16, Buffer(target), 0x4567);
    EXPECT_EQ(target, (Bytes{0x45, 0x67}));

    Bytes four{0, 0, 0, 0};
    writeBits(0, 0, 32, Buffer(four), 0x01020304);
    EXPECT_EQ(four, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(readBits(0, 0, 32, Buffer(four)), 0x01020304u);
    // Twelve bits from bit 4 of byte 1 need a byte 2, which the two-byte target lacks.
    EXPECT_EQ(failureText([&] { writeBits(1, 4, 12, Buffer(target), 1); }), "Invalid Buffer");
}

TEST(KnxTupleFormatter, PacksTheFieldsOfAPropertyHeader)
{
    // The widths sum to 16 + 8 + 8 + 4 + 12 = 48 bits, which is six bytes.
    TupleFormatter<16, 8, 8, 4, 12> header;
    EXPECT_EQ(header.size(), 6);
    header.setValue(0, 0x000B);
    header.setValue(1, 1);
    header.setValue(2, 0x38);
    header.setValue(3, 16);  // written to four bits
    header.setValue(4, 0x123);
    Bytes bytes;
    header.encode(bytes);
    // The fields are packed back to back, most significant bit first; 16 leaves a zero nibble
    // before 0x123, giving 0x01 0x23.
    EXPECT_EQ(bytes, (Bytes{0x00, 0x0B, 0x01, 0x38, 0x01, 0x23}));
    EXPECT_EQ(header.getValue(3), 16u);  // kept as given

    TupleFormatter<16, 8, 8, 4, 12> decoded;
    EXPECT_EQ(decoded.decode(Bytes{0x12, 0x34, 0x05, 0x06, 0xF0, 0x05}), 6);
    EXPECT_EQ(decoded.getValue(0), 0x1234u);
    // 0xF0 0x05 splits into the four-bit 15 and the twelve-bit 5.
    EXPECT_EQ(decoded.getValue(3), 15u);
    EXPECT_EQ(decoded.getValue(4), 5u);
    // Five bytes are one short of the six the tuple needs.
    EXPECT_EQ(failureText([&] { decoded.decode(Bytes{1, 2, 3, 4, 5}); }), "Invalid Buffer");
}

TEST(KnxLeafFormatters, ReadWriteAndRefuseShortViews)
{
    UIntFormatter key;
    key.setValue(0x11223344);
    Bytes bytes;
    EXPECT_EQ(key.encode(bytes), 4);
    EXPECT_EQ(bytes, (Bytes{0x11, 0x22, 0x33, 0x44}));
    // A short view gives "Buffer Overrun" here, not the "Invalid Buffer" of the other leaves.
    EXPECT_EQ(failureText([&] { key.decode(Bytes{1, 2, 3}); }), "Buffer Overrun");
    EXPECT_EQ(failureText([&] { key.decode(Bytes{}); }), "Buffer Overrun");

    SerialNumberFormatter serial;
    // Exactly six bytes are taken, and the seventh is left unread.
    EXPECT_EQ(serial.decode(Bytes{0, 1, 2, 3, 4, 5, 6}), 6);
    EXPECT_EQ(serial.getValue().toVector(), (Bytes{0, 1, 2, 3, 4, 5}));
    serial.setDefaults();
    EXPECT_EQ(serial.getValue().toVector(), Bytes(6, 0));
    EXPECT_EQ(failureText([&] { serial.decode(Bytes{1, 2, 3, 4, 5}); }), "Invalid Buffer");

    ByteFormatter byte;
    EXPECT_EQ(failureText([&] { byte.decode(Bytes{}); }), "Invalid Buffer");
    WordFormatter word;
    EXPECT_EQ(failureText([&] { word.decode(Bytes{1}); }), "Invalid Buffer");
    Bytes one{0};
    // encodeBuffer writes into a view of fixed size instead of sizing a vector, so a one-byte view
    // refuses a word.
    EXPECT_EQ(failureText([&] { word.encodeBuffer(Buffer(one)); }), "Invalid Buffer");
}

TEST(KnxGreedyFormatter, TakesTheRestCutToItsMaximum)
{
    const Bytes ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    GreedyFormatter limited(3);
    // With a maximum of 3, only the first three of the ten bytes are taken.
    EXPECT_EQ(limited.decode(ten), 3);
    EXPECT_EQ(limited.getData(), (Bytes{0, 1, 2}));
    GreedyFormatter unlimited;
    EXPECT_EQ(unlimited.decode(ten), 10);
    EXPECT_EQ(unlimited.decode(Bytes{}), 0);
    EXPECT_TRUE(unlimited.getData().empty());

    // setData cuts to the maximum as well, and size follows the bytes that were kept.
    limited.setData(Bytes{9, 8, 7, 6, 5});
    EXPECT_EQ(limited.getData(), (Bytes{9, 8, 7}));
    EXPECT_EQ(limited.size(), 3);

    NullFormatter nothing;
    // It consumes nothing, so even an empty view decodes to 0 bytes.
    EXPECT_EQ(nothing.decode(Bytes{}), 0);
}

TEST(KnxFormatter, WalksChildrenInOrderOverTheirPartsOfTheView)
{
    SampleTelegram telegram;
    // One byte, a two-byte word and a two-byte tail make 5.
    EXPECT_EQ(telegram.decode(Bytes{0x11, 0x22, 0x33, 0x44, 0x55}), 5);
    EXPECT_EQ(telegram.code.getValue(), 0x11);
    EXPECT_EQ(telegram.word.getValue(), 0x2233);
    EXPECT_EQ(telegram.tail.getData(), (Bytes{0x44, 0x55}));
    EXPECT_EQ(telegram.calls, "R");

    // A failed read keeps what was read before the failing field.
    SampleTelegram partial;
    // The byte reads 0x77, then the word needs two bytes and finds only one, so afterRead never
    // runs.
    EXPECT_EQ(failureText([&] { partial.decode(Bytes{0x77, 0x01}); }), "Invalid Buffer");
    EXPECT_EQ(partial.code.getValue(), 0x77);
    EXPECT_EQ(partial.calls, "");

    // encode sizes the vector first: longer vectors are cut, empty ones grow zero-filled.
    Bytes longer(9, 0xEE);
    // encode returns the byte count and adds "W" to the trace left by the earlier decode.
    EXPECT_EQ(telegram.encode(longer), 5);
    EXPECT_EQ(longer, (Bytes{0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(telegram.calls, "RW");
    telegram.tail.setData(Bytes{});
    Bytes empty;
    // With an empty tail only 1 + 2 = 3 bytes are written.
    EXPECT_EQ(telegram.encode(empty), 3);
    EXPECT_EQ(empty, (Bytes{0x11, 0x22, 0x33}));

    // A composite with no children has size 0 and counts as valid.
    Formatter none;
    EXPECT_EQ(none.size(), 0);
    EXPECT_TRUE(none.isValid());
    EXPECT_EQ(none.decode(Bytes{}), 0);
    EXPECT_EQ(none.encode(empty), 0);
    EXPECT_TRUE(empty.empty());
}

TEST(KnxFormatter, RemoveFormatterDropsEveryOccurrenceAndKeepsTheOrder)
{
    Formatter composite;
    ByteFormatter a(1), b(2), c(3);
    composite.addFormatter(&a);
    composite.addFormatter(&b);
    composite.addFormatter(&c);
    // b is registered twice, so it would be written twice.
    composite.addFormatter(&b);
    // Both entries for b go, and a and c keep their order, so encode writes {1, 3}.
    composite.removeFormatter(&b);
    Bytes bytes;
    composite.encode(bytes);
    EXPECT_EQ(bytes, (Bytes{1, 3}));
}
