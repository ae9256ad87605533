// The hex line edit: mask and bytes by byte count, live and finished updates, paste and the keys it
// ignores.
#include "core/HexLineEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using qcl::HexLineEdit;

TEST(HexLineEditTest, FreshEditHoldsTwoZeroBytesAndEmittedNothing)
{
    // The spy can only attach after construction: what it must not see is the constructor's text.
    HexLineEdit edit;
    QSignalSpy spy(&edit, &HexLineEdit::bytesChanged);
    // The mask's > upper-cases everything, and each H takes one hex digit; two pairs with one
    // space between them give a maximum length of 5.
    EXPECT_EQ(edit.text(), QStringLiteral("00 00"));
    EXPECT_EQ(edit.byteArray(), QByteArray(2, '\0'));
    EXPECT_EQ(edit.inputMask(), QStringLiteral(">HH HH"));
    EXPECT_EQ(edit.maxLength(), 5);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(edit.contextMenuPolicy(), Qt::NoContextMenu);
}

TEST(HexLineEditTest, ByteCountKeepsAddsAndDropsBytes)
{
    HexLineEdit edit;
    edit.setByteArray(QByteArray::fromHex("1234"));
    QSignalSpy spy(&edit, &HexLineEdit::bytesChanged);
    // Growing keeps the existing bytes and appends zeros, and the signal carries the new bytes
    // once.
    edit.setByteCount(3);
    EXPECT_EQ(edit.byteArray(), QByteArray::fromHex("123400"));
    EXPECT_EQ(edit.text(), QStringLiteral("12 34 00"));
    EXPECT_EQ(edit.inputMask(), QStringLiteral(">HH HH HH"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toByteArray(), QByteArray::fromHex("123400"));
    // Shrinking drops bytes from the end; with zero bytes there is no mask, and nothing can be
    // typed.
    edit.setByteCount(1);
    EXPECT_EQ(edit.byteArray(), QByteArray::fromHex("12"));
    EXPECT_EQ(edit.inputMask(), QStringLiteral(">HH"));
    edit.setByteCount(0);
    EXPECT_TRUE(edit.byteArray().isEmpty());
    EXPECT_TRUE(edit.inputMask().isEmpty());
    EXPECT_EQ(edit.maxLength(), 0);
    QTest::keyClicks(&edit, "12");
    EXPECT_TRUE(edit.text().isEmpty());
}

TEST(HexLineEditTest, SetBytesIgnoresEmptyAndEqualBytes)
{
    HexLineEdit edit;
    edit.setBytes({0xAB, 0xCD});
    QSignalSpy spy(&edit, &HexLineEdit::bytesChanged);
    // An empty array is ignored rather than clearing the edit, and setting the same bytes again
    // emits nothing.
    edit.setByteArray(QByteArray());
    edit.setBytes({0xAB, 0xCD});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(edit.text(), QStringLiteral("AB CD"));
    edit.setBytes({0x01, 0x02, 0x03});  // the mask cuts what it cannot show
    EXPECT_EQ(edit.text(), QStringLiteral("01 02"));
    EXPECT_EQ(edit.bytes(), (std::vector<unsigned char>{0x01, 0x02}));
}

TEST(HexLineEditTest, WithoutLiveUpdateEmitsOnceWhenEditingFinishes)
{
    HexLineEdit edit;
    // Without live update, the typed digits show in the text, but byteArray keeps the old bytes
    // until editing finishes.
    edit.setLiveUpdate(false);
    QSignalSpy spy(&edit, &HexLineEdit::bytesChanged);
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, "ab1");
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(edit.byteArray(), QByteArray(2, '\0'));
    QTest::keyClick(&edit, Qt::Key_Return);
    ASSERT_EQ(spy.count(), 1);
    // ab1 fills the first pair and the high digit of the second, and the blank low digit reads as
    // 0, giving AB 10.
    EXPECT_EQ(spy.at(0).at(0).toByteArray(), QByteArray::fromHex("ab10"));
    EXPECT_EQ(edit.text(), QStringLiteral("AB 10"));
}

TEST(HexLineEditTest, WithLiveUpdateEveryTypedDigitIsReported)
{
    HexLineEdit edit;
    QSignalSpy spy(&edit, &HexLineEdit::bytesChanged);
    edit.setCursorPosition(0);
    // With live update, each keystroke emits; f at position 0 gives f000.
    QTest::keyClicks(&edit, "f");
    ASSERT_GE(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).toByteArray(), QByteArray::fromHex("f000"));
}

TEST(HexLineEditTest, PasteFillsThePairsAndDeletingKeysChangeNothing)
{
    HexLineEdit edit;
    edit.setText(QString());
    edit.setCursorPosition(0);
    QApplication::clipboard()->setText(QStringLiteral("0a 1b"));
    // The pasted lower-case text fills the pairs and is shown upper-cased.
    QTest::keySequence(&edit, QKeySequence::Paste);
    EXPECT_EQ(edit.text(), QStringLiteral("0A 1B"));
    EXPECT_EQ(edit.byteArray(), QByteArray::fromHex("0a1b"));
    // Backspace at the end and Delete at the start both leave the text unchanged.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    edit.setCursorPosition(0);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), QStringLiteral("0A 1B"));
}

// Whole entry: the pairs not typed stay blank, and the edit holds bytes only while every pair is
// typed; without it they are zeros.
TEST(HexLineEditTest, WholeEntryFillsNothingIn)
{
    // Both modes get the same input, so their results can be compared side by side.
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole entry" : "filled");
        HexLineEdit edit;
        edit.setByteCount(3);
        edit.setWholeEntry(whole);
        QSignalSpy spy(&edit, &HexLineEdit::bytesChanged);
        edit.selectAll();
        QTest::keyClicks(&edit, "ab1");
        // In whole entry, the untyped digit stays blank and byteArray is empty while a pair is
        // incomplete; otherwise blanks read as zeros.
        EXPECT_EQ(edit.text(), whole ? QStringLiteral("AB 1 ") : QStringLiteral("AB 10 00"));
        EXPECT_EQ(edit.isComplete(), !whole);
        EXPECT_EQ(edit.byteArray(), whole ? QByteArray() : QByteArray::fromHex("ab1000"));
        ASSERT_GE(spy.count(), 1);
        // The last emission always equals what byteArray now reports, whether empty or full.
        EXPECT_EQ(spy.last().at(0).toByteArray(), edit.byteArray());
        // The remaining three digits complete every pair, so both modes end with the same bytes.
        QTest::keyClicks(&edit, "2c3");
        EXPECT_TRUE(edit.isComplete());
        EXPECT_EQ(edit.byteArray(), QByteArray::fromHex("ab12c3"));
    }
}
