// The number spin boxes: bases, bounds, pending text, steps, percent and the mode box.
#include "core/ModedSpinBox.h"
#include "core/SpinBox.h"
#include "core/UIntSpinBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qcl;

// Hex digits are produced in lower case, but the validators turn the text to upper case in place and
// Qt validates programmatic text as well, so the boxes show upper-case digits.

namespace {

// Replaces the text as a user would: select everything, type (or delete it all).
void typeText(QAbstractSpinBox& box, const QString& text)
{
    // Selecting the whole line edit first makes the typed text, or the single Backspace, replace
    // everything in it.
    box.findChild<QLineEdit*>()->selectAll();
    if (text.isEmpty())
        QTest::keyClick(&box, Qt::Key_Backspace);
    else
        QTest::keyClicks(&box, text);
}

QString textOf(const QAbstractSpinBox& box)
{
    return box.findChild<QLineEdit*>()->text();
}

}  // namespace

// A default box spans 0 to 4294967295, the whole 32-bit unsigned range. It accepts the maximum
// typed in decimal, and in hexadecimal mode it both shows and reads that maximum as FFFFFFFF.
TEST(UIntSpinBoxTest, CoversTheUnsignedRange)
{
    UIntSpinBox box;
    EXPECT_EQ(textOf(box), QStringLiteral("0"));
    EXPECT_EQ(box.toolTip(), QStringLiteral("0 - 4294967295"));
    typeText(box, QStringLiteral("4294967295"));
    EXPECT_EQ(box.value(), 0xFFFFFFFFu);
    box.setMode(UIntSpinBox::Hexadecimal);
    EXPECT_EQ(textOf(box), QStringLiteral("FFFFFFFF"));
    // Resetting to 0 makes the typed FFFFFFFF the only source of the value checked next.
    box.setValue(0);
    typeText(box, QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(box.value(), 0xFFFFFFFFu);
}

// Raising the minimum to 10 lifts the default value 0 up to it, and the tool tip follows the new
// range as "10 - 20".
TEST(UIntSpinBoxTest, RangeAndToolTip)
{
    UIntSpinBox box;
    box.setMaximum(20);
    box.setMinimum(10);
    EXPECT_EQ(box.value(), 10u);
    EXPECT_EQ(box.toolTip(), QStringLiteral("10 - 20"));
    typeText(box, QStringLiteral("15"));
    EXPECT_EQ(box.value(), 15u);
}

// What is typed stays as typed, also when it is no number of the range; such a text is refused
// when the edit ends: the value stays, its text comes back, and refused() says why. Nothing is
// bent into another value: not clamped into the range, and no digit dropped.
TEST(UIntSpinBoxTest, TypedTextIsKeptThenRefusedWithAReason)
{
    // Each case holds the mode, the typed text, what the line edit shows after typing (hex
    // upper-cased) and the reason text refused() carries.
    struct Case
    {
        UIntSpinBox::Mode mode;
        QString typed;
        QString shown;
        QString reason;
    };
    // The cases cover values below, above and far past 10 - 20, a non-digit, empty text, and in
    // hex a value outside a range shown as A - 14 and a letter that is no hex digit.
    const Case cases[] = {
        {UIntSpinBox::Decimal, "5", "5", "5 is outside 10 - 20"},
        {UIntSpinBox::Decimal, "25", "25", "25 is outside 10 - 20"},
        {UIntSpinBox::Decimal, "99999999999", "99999999999", "99999999999 is outside 10 - 20"},
        {UIntSpinBox::Decimal, "1x", "1x", "'1x' is not a decimal number"},
        {UIntSpinBox::Decimal, "", "", "A value within 10 - 20 is needed"},
        {UIntSpinBox::Hexadecimal, "1f", "1F", "1F is outside A - 14"},
        {UIntSpinBox::Hexadecimal, "g", "G", "'G' is not a hexadecimal number"},
    };
    // Every case runs with keyboard tracking both on and off, and the outcome must be the same
    // either way.
    for (const bool tracking : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed.toStdString() + (tracking ? " with keyboard tracking" : ""));
            UIntSpinBox box;
            box.setMaximum(20);
            box.setMinimum(10);
            box.setValue(15);
            box.setMode(c.mode);
            box.setKeyboardTracking(tracking);
            const QString valueText = textOf(box);
            QSignalSpy values(&box, &UIntSpinBox::valueChanged);
            QSignalSpy refusals(&box, &UIntSpinBox::refused);
            typeText(box, c.typed);
            EXPECT_EQ(textOf(box), c.shown);
            QString input = c.typed;
            int position = input.size();
            // validate rates the text Intermediate, so the line edit keeps it while editing, and
            // nothing is refused before the edit ends.
            EXPECT_EQ(box.validate(input, position), QValidator::Intermediate);
            EXPECT_EQ(refusals.count(), 0);

            // Return ends the edit. The value stays 15, the old text comes back, no valueChanged
            // is sent and refused fires exactly once.
            QTest::keyClick(&box, Qt::Key_Return);
            EXPECT_EQ(box.value(), 15u);
            EXPECT_EQ(textOf(box), valueText);
            EXPECT_EQ(values.count(), 0);
            ASSERT_EQ(refusals.count(), 1);
            EXPECT_EQ(refusals.at(0).at(0).toString(), c.reason);
        }
    }
}

// With tracking off, typing alone reports nothing, and Return reports the new value 123. Retyping
// the same 123 and pressing Return again sends nothing, because the value did not change.
TEST(UIntSpinBoxTest, WithoutKeyboardTrackingOnlyFinishingReports)
{
    UIntSpinBox box;
    box.setKeyboardTracking(false);
    QSignalSpy spy(&box, &UIntSpinBox::valueChanged);
    typeText(box, QStringLiteral("123"));
    EXPECT_EQ(spy.count(), 0);
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toUInt(), 123u);
    typeText(box, QStringLiteral("123"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(spy.count(), 1);
}

// Steps clamp at the bounds and do not wrap. 0xFFFFFFFE plus a step of 5 stops at 0xFFFFFFFF, and
// 3 minus 5 stops at 0. A read-only box does not step at all.
TEST(UIntSpinBoxTest, StepsStopAtTheBounds)
{
    UIntSpinBox box;
    box.setSingleStep(5);
    box.setValue(0xFFFFFFFE);
    box.stepBy(1);
    EXPECT_EQ(box.value(), 0xFFFFFFFFu);
    box.setValue(3);
    box.stepBy(-1);
    EXPECT_EQ(box.value(), 0u);
    box.setValue(7);
    box.setReadOnly(true);
    box.stepBy(1);
    EXPECT_EQ(box.value(), 7u);
}

// Percent mode shows value / maximum × 100, so 100 of 200 shows 50. One step adds one percent,
// showing 51 and storing 102, and typing 25 stores 50.
TEST(UIntSpinBoxTest, PercentOfTheRange)
{
    UIntSpinBox box;
    box.setMaximum(200);
    box.setValue(100);
    box.setModes(UIntSpinBox::Decimal | UIntSpinBox::Percent);
    box.setMode(UIntSpinBox::Percent);
    EXPECT_EQ(textOf(box), QStringLiteral("50"));
    box.stepBy(1);
    EXPECT_EQ(textOf(box), QStringLiteral("51"));
    EXPECT_EQ(box.value(), 102u);
    // Showing a value whose percent rounds does not change the value.
    box.setValue(101);
    EXPECT_EQ(box.value(), 101u);
    typeText(box, QStringLiteral("25"));
    EXPECT_EQ(box.value(), 50u);
}

// Lowering the maximum below the value 9 clamps it to 5 and reports one change. A value of 3 that
// already fits the new range is kept and not reported.
TEST(UIntSpinBoxTest, NewBoundsMoveTheValueOnlyWhenOutside)
{
    UIntSpinBox box;
    box.setValue(9);
    QSignalSpy spy(&box, &UIntSpinBox::valueChanged);
    box.setMaximum(5);
    EXPECT_EQ(box.value(), 5u);
    EXPECT_EQ(spy.count(), 1);
    UIntSpinBox other;
    other.setValue(3);
    QSignalSpy otherSpy(&other, &UIntSpinBox::valueChanged);
    other.setMaximum(5);
    EXPECT_EQ(other.value(), 3u);
    EXPECT_EQ(otherSpy.count(), 0);
}

// A default box offers two modes, the second labelled "Hex". With Decimal alone the mode box lists
// only "Dec" and is disabled, since there is nothing to choose.
TEST(ModedSpinBoxTest, ModeBoxOffersTheModes)
{
    ModedSpinBox moded;
    ASSERT_EQ(moded.modeBox()->count(), 2);
    EXPECT_EQ(moded.modeBox()->itemText(1), QStringLiteral("Hex"));
    moded.setModes(UIntSpinBox::Decimal);
    ASSERT_EQ(moded.modeBox()->count(), 1);
    EXPECT_EQ(moded.modeBox()->itemText(0), QStringLiteral("Dec"));
    EXPECT_FALSE(moded.modeBox()->isEnabled());
}

// valueChanged carries an unsigned int. A mode chosen through setMode or through the mode box
// shows the value again, 255 as FF, and is reported. setMode(8) changes nothing and sends no
// report.
TEST(ModedSpinBoxTest, ModeChoiceShowsTheValueAndIsReported)
{
    ModedSpinBox moded;
    moded.setModes(UIntSpinBox::Decimal | UIntSpinBox::Hexadecimal | UIntSpinBox::Percent);
    QSignalSpy values(&moded, &ModedSpinBox::valueChanged);
    QSignalSpy modes(&moded, &ModedSpinBox::modeChanged);
    moded.setValue(255);
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).userType(), QMetaType::UInt);
    moded.setMode(UIntSpinBox::Hexadecimal);
    EXPECT_EQ(textOf(*moded.spinBox()), QStringLiteral("FF"));
    EXPECT_EQ(modes.count(), 2);  // the box's change and setMode's own report
    moded.setMode(8);
    EXPECT_EQ(modes.count(), 2);
    moded.modeBox()->setCurrentIndex(0);
    EXPECT_EQ(textOf(*moded.spinBox()), QStringLiteral("255"));
    EXPECT_EQ(modes.count(), 3);
    // After setSingleStep(-1) the inner box's step reads 1.
    moded.setSingleStep(-1);
    EXPECT_EQ(moded.spinBox()->singleStep(), 1u);
}

// HexSpinBox reads hex digits in either case and shows them in upper case, e.g. 4095 as FFF.
// setHexMode(0) switches it to decimal, where a typed letter leaves the value as it was.
TEST(SpinBoxTest, HexSpinBoxShowsAndReadsHexadecimal)
{
    HexSpinBox box;
    box.setRange(0, 0xFFFF);
    box.setValue(4095);
    EXPECT_EQ(textOf(box), QStringLiteral("FFF"));
    typeText(box, QStringLiteral("FFe"));
    EXPECT_EQ(box.value(), 4094);
    typeText(box, QStringLiteral("fff"));
    EXPECT_EQ(box.value(), 4095);
    box.setHexMode(0);
    EXPECT_EQ(textOf(box), QStringLiteral("4095"));
    typeText(box, QStringLiteral("a"));
    EXPECT_EQ(box.value(), 4095);
}
