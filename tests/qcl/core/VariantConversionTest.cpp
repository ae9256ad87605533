// SDK values to Qt variants and back, and the RGB colour value's texts and refusals.
#include "core/VariantConversion.h"

#include <Poco/Exception.h>

#include <QColor>
#include <QSize>

#include <gtest/gtest.h>

using namespace qcl;
using Poco::Dynamic::Var;

// Each SDK value goes to a Qt variant and back. Bool, unsigned 8-, 16- and 32-bit integers, float,
// double and string keep their kind. UInt64, signed integers and char fold into a Qt int and come
// back as Int32, so 'A' returns as 65.
TEST(VariantConversionTest, KindsKeptOrFolded)
{
    struct Case {
        Var var;
        int qtType;
        QVariant qt;
        const std::type_info& back;
        std::string backText;
    };
    // The last field is the text of the round-tripped value, and it also labels any failure.
    const Case cases[] = {
        {Var(true), QMetaType::Bool, QVariant(true), typeid(bool), "true"},
        {Var(Poco::UInt8(200)), QMetaType::UChar, QVariant::fromValue(uchar(200)), typeid(Poco::UInt8), "200"},
        {Var(Poco::UInt16(60000)), QMetaType::UShort, QVariant::fromValue(ushort(60000)), typeid(Poco::UInt16), "60000"},
        {Var(Poco::UInt32(4000000000u)), QMetaType::UInt, QVariant::fromValue(4000000000u), typeid(Poco::UInt32), "4000000000"},
        {Var(1.5f), QMetaType::Float, QVariant::fromValue(1.5f), typeid(float), "1.5"},
        {Var(2.25), QMetaType::Double, QVariant(2.25), typeid(double), "2.25"},
        {Var(Poco::UInt64(5)), QMetaType::Int, QVariant(5), typeid(Poco::Int32), "5"},
        {Var(Poco::Int8(-3)), QMetaType::Int, QVariant(-3), typeid(Poco::Int32), "-3"},
        {Var(Poco::Int64(-70000)), QMetaType::Int, QVariant(-70000), typeid(Poco::Int32), "-70000"},
        {Var('A'), QMetaType::Int, QVariant(65), typeid(Poco::Int32), "65"},
        {Var(std::string("abc")), QMetaType::QString, QVariant(QStringLiteral("abc")), typeid(std::string), "abc"},
    };
    for (const Case& c : cases) {
        const QVariant qt = toQVariant(c.var);
        EXPECT_EQ(qt.userType(), c.qtType) << c.backText;
        EXPECT_EQ(qt, c.qt) << c.backText;
        const Var back = toVar(qt);
        EXPECT_EQ(back.type(), c.back) << c.backText;
        EXPECT_EQ(back.convert<std::string>(), c.backText);
    }
}

// An empty Var and an invalid QVariant convert into each other.
TEST(VariantConversionTest, EmptyAndInvalidMeet)
{
    EXPECT_FALSE(toQVariant(Var()).isValid());
    EXPECT_TRUE(toVar(QVariant()).isEmpty());
}

// 2 to the 40th does not fit the Int32 that integers fold into, and the library's RangeException
// reaches the caller instead of a truncated value.
TEST(VariantConversionTest, OutOfRangeIntegerPassesTheLibrarysError)
{
    EXPECT_THROW(toQVariant(Var(Poco::Int64(1) << 40)), Poco::RangeException);
}

// A qlonglong folds into Int32 like the SDK integers do. A Qt kind with no mapping of its own,
// such as QSize, becomes a string.
TEST(VariantConversionTest, OtherQtKindsBecomeIntOrText)
{
    const Var fromLong = toVar(QVariant::fromValue(qlonglong(7)));
    EXPECT_EQ(fromLong.type(), typeid(Poco::Int32));
    EXPECT_EQ(fromLong.extract<Poco::Int32>(), 7);
    EXPECT_EQ(toVar(QVariant(-4)).extract<Poco::Int32>(), -4);
    const Var fromSize = toVar(QVariant(QSize(1, 2)));
    EXPECT_EQ(fromSize.type(), typeid(std::string));
}

// Byte vectors travel under a registered meta type named "std::vector<unsigned char>" and come
// back with every byte intact, including 0xFF.
TEST(VariantConversionTest, ByteStringsTravelAsTheirMetaType)
{
    const std::vector<unsigned char> bytes{1, 2, 0xFF};
    const QVariant qt = toQVariant(Var(bytes));
    EXPECT_EQ(qt.userType(), byteVectorMetaTypeId());
    EXPECT_STREQ(QMetaType::typeName(byteVectorMetaTypeId()), "std::vector<unsigned char>");
    EXPECT_EQ(toVar(qt).extract<std::vector<unsigned char>>(), bytes);
}

// An RGBType becomes an opaque QColor, with alpha 255. On the way back a QColor becomes an
// RGBType, and its alpha of 128 is dropped.
TEST(RGBTypeTest, ColoursMeetQColor)
{
    const QVariant qt = toQVariant(Var(RGBType{10, 20, 30}));
    EXPECT_EQ(qt.value<QColor>(), QColor(10, 20, 30, 255));
    const Var back = toVar(QVariant(QColor(10, 20, 30, 128)));
    ASSERT_EQ(back.type(), typeid(RGBType));
    const RGBType& rgb = back.extract<RGBType>();
    EXPECT_EQ(rgb.red, 10);
    EXPECT_EQ(rgb.green, 20);
    EXPECT_EQ(rgb.blue, 30);
}

// An RGBType converts to the text "r , g, b", with a space before the first comma only, and copies
// of the Var keep that text. Each listed numeric, bool, char and date target throws
// BadCastException with the message "RGBType -> " and the target's name. For double only the
// exception type is checked.
TEST(RGBTypeTest, TextAndRefusals)
{
    const Var colour(RGBType{10, 20, 30});
    EXPECT_EQ(colour.convert<std::string>(), "10 , 20, 30");
    EXPECT_EQ(Var(RGBType{255, 0, 0}).toString(), "255 , 0, 0");
    const Var copy = colour;
    EXPECT_EQ(copy.toString(), "10 , 20, 30");
    // The dummy argument only selects the target type. A conversion that succeeds fails the test,
    // and one that throws must carry the expected message.
    const auto refused = [&](auto target, const std::string& text) {
        try {
            colour.convert<decltype(target)>();
            ADD_FAILURE() << text << " converted";
        } catch (const Poco::BadCastException& e) {
            EXPECT_EQ(e.message(), text);
        }
    };
    refused(Poco::Int8(), "RGBType -> Int8");
    refused(Poco::Int16(), "RGBType -> Int16");
    refused(Poco::Int32(), "RGBType -> Int32");
    refused(Poco::Int64(), "RGBType -> Int64");
    refused(Poco::UInt8(), "RGBType -> UInt8");
    refused(Poco::UInt16(), "RGBType -> UInt16");
    refused(Poco::UInt32(), "RGBType -> UInt32");
    refused(Poco::UInt64(), "RGBType -> UInt64");
    refused(bool(), "RGBType -> bool");
    refused(float(), "RGBType -> float");
    refused(char(), "RGBType -> char");
    refused(Poco::DateTime(), "RGBType -> DateTime");
    refused(Poco::LocalDateTime(), "RGBType -> LocalDateTime");
    refused(Poco::Timestamp(), "RGBType -> Timestamp");
    EXPECT_THROW(colour.convert<double>(), Poco::BadCastException);
}
