// The cEMI local device management frames: fields, value types, minimum sizes and init.
#include "frame/FrameException.h"
#include "frame/knx/MPropFrames.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;

namespace {

template <class Frame>
auto described(const Bytes& bytes, bool view = true) {
    return describe(Frame(bytes.data(), bytes.size(), view));
}

}  // namespace

// In this layout bytes 5 and 6 form one 16-bit word. Its high nibble is nr_of_elem and its low 12
// bits are start_index, so "10 01" is 0x1001, giving 1 and 1. The bytes after that word become
// "data".
TEST(MPropFrames, PropertyWriteRequest) {
    const Bytes bytes = hex("F6 00 0B 01 35 10 01 12 34");
    // The description must not depend on the third constructor argument, so both values are
    // checked against the same expectations.
    for (bool view : {true, false}) {
        const auto properties = described<GenericMPropWithData>(bytes, view);
        EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "GenericMPropWithData");
        EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), 246);
        EXPECT_EQ(valueOf<unsigned short>(properties, "interface_object_type"), 11);
        EXPECT_EQ(valueOf<unsigned char>(properties, "object_instance"), 1);
        EXPECT_EQ(valueOf<unsigned char>(properties, "property_id"), 53);
        EXPECT_EQ(valueOf<unsigned char>(properties, "nr_of_elem"), 1);
        EXPECT_EQ(valueOf<unsigned short>(properties, "start_index"), 1);
        EXPECT_EQ(valueOf<Bytes>(properties, "data"), hex("12 34"));
    }
    // An all-ones word shows the field widths: 0xFFFF splits into 15 for the 4-bit count and 4095
    // for the 12-bit index. This class writes no "data" key.
    const auto widest = described<GenericMPropWithoutData>(hex("FC 00 0B 01 35 FF FF"));
    EXPECT_EQ(valueOf<unsigned char>(widest, "nr_of_elem"), 15);
    EXPECT_EQ(valueOf<unsigned short>(widest, "start_index"), 4095);
    EXPECT_FALSE(widest.hasProperty("data"));
}

// The byte after the count and index word is read as "error". Here the word 0x0001 gives a count
// of 0 and a start index of 1.
TEST(MPropFrames, NegativeConfirmation) {
    const auto properties = described<GenericMPropNegative>(hex("FB 00 0B 01 35 00 01 07"));
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "GenericMPropNegative");
    EXPECT_EQ(valueOf<unsigned char>(properties, "nr_of_elem"), 0);
    EXPECT_EQ(valueOf<unsigned short>(properties, "start_index"), 1);
    EXPECT_EQ(valueOf<unsigned char>(properties, "error"), 7);
}

// The function-property frames have no count and index word. The request reports the empty tail
// after its fifth byte as "data". The confirmation reads byte 5 as "return_code" and the rest as
// "data".
TEST(MPropFrames, FunctionPropertyFrames) {
    const auto request = described<MFuncPropReq>(hex("F8 00 0B 01 35"));
    EXPECT_EQ(valueOf<std::string>(request, "frame.name"), "MFuncPropReq");
    EXPECT_EQ(valueOf<Bytes>(request, "data"), Bytes{});
    const auto confirmation = described<MFuncPropCon>(hex("FA 00 0B 01 35 00 01 02"));
    EXPECT_EQ(valueOf<unsigned char>(confirmation, "return_code"), 0);
    EXPECT_EQ(valueOf<Bytes>(confirmation, "data"), hex("01 02"));
    EXPECT_FALSE(confirmation.hasProperty("nr_of_elem"));
}

TEST(MPropFrames, MinimumSizes) {
    // Eight zero bytes cover the largest minimum in the table, so every constructor has enough
    // storage behind the pointer.
    const Bytes bytes(8, 0);
    const std::vector<std::pair<const char*, std::function<void(std::size_t)>>> classes{
        {"GenericMPropWithoutData 7", [&](std::size_t n) { GenericMPropWithoutData(bytes.data(), n, true); }},
        {"GenericMPropWithData 7", [&](std::size_t n) { GenericMPropWithData(bytes.data(), n, true); }},
        {"GenericMPropNegative 8", [&](std::size_t n) { GenericMPropNegative(bytes.data(), n, true); }},
        {"MFuncPropReq 5", [&](std::size_t n) { MFuncPropReq(bytes.data(), n, true); }},
        {"MFuncPropCon 6", [&](std::size_t n) { MFuncPropCon(bytes.data(), n, true); }},
    };
    for (const auto& [what, build] : classes) {
        // The minimum is parsed from the last character of each label: for "GenericMPropNegative
        // 8", '8' - '0' gives 8. This works only while every minimum is a single digit.
        const std::size_t minimum = std::string(what).back() - '0';
        // One byte below the minimum must throw BufferTooSmallCode, and the minimum itself must
        // throw nothing (code 0). build is re-bound in the capture list because a C++17 lambda
        // cannot capture a structured binding.
        EXPECT_EQ(codeThrownBy([&, &build = build] { build(minimum - 1); }), BufferTooSmallCode) << what;
        EXPECT_EQ(codeThrownBy([&, &build = build] { build(minimum); }), 0) << what;
    }
}

// Init rewrites only some fields. The message code becomes 0, object_instance 7 becomes 1, and the
// word FF 09 becomes 10 01 (count 1, index 1). Object type, property id and the trailing byte are
// kept, and the function frames keep their sixth byte as well.
TEST(MPropFrames, InitWritesAnOwnCopy) {
    const Bytes property = hex("F6 00 0B 07 35 FF 09 12");
    const Bytes propertyDefaults = hex("00 00 0B 01 35 10 01 12");
    EXPECT_EQ(initialised<GenericMPropWithData>(property), propertyDefaults);
    EXPECT_EQ(initialised<GenericMPropWithoutData>(property), propertyDefaults);
    EXPECT_EQ(initialised<GenericMPropNegative>(property), propertyDefaults);
    const Bytes function = hex("F8 00 0B 07 35 09");
    const Bytes functionDefaults = hex("00 00 0B 01 35 09");
    EXPECT_EQ(initialised<MFuncPropReq>(function), functionDefaults);
    EXPECT_EQ(initialised<MFuncPropCon>(function), functionDefaults);
}
