// Action button, section combo box and byte-array editor.
#include "core/ActionButton.h"
#include "core/ByteArrayEdit.h"
#include "core/HexLineEdit.h"
#include "core/SectionComboBox.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace qcl;

using Bytes = std::vector<unsigned char>;

// ActionButton takes its text, tool tip, enabled state and visibility from its action.
// displayShortcut, set either as a dynamic property or through setDisplayShortcut, appends the
// shortcut in brackets: "Read" with Ctrl+R becomes "Read [Ctrl+R]".
TEST(ActionButtonTest, FollowsItsAction)
{
    QAction action(QStringLiteral("Read"));
    action.setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    action.setToolTip(QStringLiteral("Read the module"));
    ActionButton button;
    button.setAction(&action);
    EXPECT_EQ(button.text(), QStringLiteral("Read"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Read the module"));
    button.setProperty("displayShortcut", true);
    EXPECT_EQ(button.text(), QStringLiteral("Read [Ctrl+R]"));
    button.setDisplayShortcut(false);
    EXPECT_EQ(button.text(), QStringLiteral("Read"));
    action.setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    action.setVisible(false);
    // The button is never shown, so isVisibleTo(nullptr) is what reflects the hidden state taken
    // over from the action.
    EXPECT_FALSE(button.isVisibleTo(nullptr));
    // The action has no icon, and the button shows none either.
    EXPECT_TRUE(button.icon().isNull());
}

// Once setAction names a second action, a click triggers only that action, and text changes on the
// first action no longer reach the button.
TEST(ActionButtonTest, ClickTriggersOnlyTheCurrentAction)
{
    QAction first(QStringLiteral("First"));
    QAction second(QStringLiteral("Second"));
    QSignalSpy firstSpy(&first, &QAction::triggered);
    QSignalSpy secondSpy(&second, &QAction::triggered);
    ActionButton button;
    button.setAction(&first);
    button.click();
    button.setAction(&second);
    button.click();
    EXPECT_EQ(firstSpy.count(), 1);
    EXPECT_EQ(secondSpy.count(), 1);
    EXPECT_EQ(button.text(), QStringLiteral("Second"));
    first.setText(QStringLiteral("Changed"));
    EXPECT_EQ(button.text(), QStringLiteral("Second"));
}

// The rows are: 0 the bold header, 1 first, 2 second, 3 the separator, 4 third. The header is
// neither selectable nor enabled, and selectFirstItem picks row 1.
TEST(SectionComboBoxTest, SkipsSectionsAndSeparators)
{
    SectionComboBox combo;
    combo.addSection(QStringLiteral("USB"));
    combo.addItem(QStringLiteral("first"));
    combo.addItem(QStringLiteral("second"));
    combo.addSeparator();
    combo.addItem(QStringLiteral("third"));
    combo.selectFirstItem();
    EXPECT_EQ(combo.currentText(), QStringLiteral("first"));
    const auto* model = static_cast<QStandardItemModel*>(combo.model());
    EXPECT_FALSE(model->item(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(model->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(model->item(0)->font().bold());
    // Keys step over the header and the separator.
    combo.setCurrentIndex(2);
    // From row 2, Down passes over the separator at 3 and lands on row 4.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentText(), QStringLiteral("third"));
    combo.setCurrentIndex(1);
    // From row 1, Up has only the header above it, so "first" stays current.
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(combo.currentText(), QStringLiteral("first"));

    // With only a header and a separator there is nothing to choose, so selectFirstItem leaves the
    // index at -1.
    SectionComboBox empty;
    empty.addSection(QStringLiteral("None"));
    empty.addSeparator();
    empty.selectFirstItem();
    EXPECT_EQ(empty.currentIndex(), -1);
}

// A new editor holds no bytes and shows an empty hex text. It also shows a length spin box with
// the range 0 to 1 and the label "Length".
TEST(ByteArrayEditTest, FreshEditorIsEmptyWithTheLengthShown)
{
    ByteArrayEdit edit;
    EXPECT_TRUE(edit.bytes().empty());
    EXPECT_TRUE(edit.dataEdit()->text().isEmpty());
    EXPECT_TRUE(edit.lengthEdit()->isVisibleTo(&edit));
    EXPECT_EQ(edit.lengthEdit()->minimum(), 0);
    EXPECT_EQ(edit.lengthEdit()->maximum(), 1);
    EXPECT_EQ(edit.findChild<QLabel*>(QStringLiteral("labelLength"))->text(), QStringLiteral("Length"));
}

// Equal minimum and maximum lengths hide the length spin box and its label. The bytes are shown as
// space-separated upper-case hex pairs, and reading them back gives the same vector.
TEST(ByteArrayEditTest, FixedLengthHidesTheLengthControl)
{
    ByteArrayEdit edit;
    edit.setMaximumLength(4);
    edit.setMinimumLength(4);
    EXPECT_FALSE(edit.lengthEdit()->isVisibleTo(&edit));
    EXPECT_FALSE(edit.findChild<QLabel*>(QStringLiteral("labelLength"))->isVisibleTo(&edit));
    edit.setBytes({1, 2, 3, 4});
    EXPECT_EQ(edit.dataEdit()->text(), QStringLiteral("01 02 03 04"));
    EXPECT_EQ(edit.bytes(), (Bytes{1, 2, 3, 4}));
}

// Every change, whether to the length or to the typed text, emits bytesChanged once with the new
// bytes. emitBytesChanged sends the current bytes again on request.
TEST(ByteArrayEditTest, LengthAndTextChangesAreReported)
{
    ByteArrayEdit edit;
    edit.setMaximumLength(8);
    edit.setBytes({0xAA, 0xBB});
    QSignalSpy spy(&edit, &ByteArrayEdit::bytesChanged);
    // Growing from two bytes to three pads with a zero: AA BB becomes AA BB 00.
    edit.lengthEdit()->setValue(3);
    EXPECT_EQ(edit.bytes(), (Bytes{0xAA, 0xBB, 0x00}));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Bytes>(), (Bytes{0xAA, 0xBB, 0x00}));
    edit.dataEdit()->setCursorPosition(0);
    // Typing "1" at the start overwrites the first hex digit, so AA becomes 1A while the other
    // bytes stay.
    QTest::keyClicks(edit.dataEdit(), "1");
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).value<Bytes>(), (Bytes{0x1A, 0xBB, 0x00}));
    // Shrinking to one byte keeps only the leading 1A.
    edit.setLength(1);
    EXPECT_EQ(edit.bytes(), Bytes{0x1A});
    QSignalSpy again(&edit, &ByteArrayEdit::bytesChanged);
    edit.emitBytesChanged();
    ASSERT_EQ(again.count(), 1);
    EXPECT_EQ(again.at(0).at(0).value<Bytes>(), Bytes{0x1A});
}
