// The key field: masked until revealed, as wide as its pairs, typing over the pairs, and only whole
// keys taken: a shorter entry is refused with a box and the key stays.
#include "core/KeyEdit.h"

#include "qtsupport/FailOnQtWarning.h"
#include "qtsupport/RecordingDialogs.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using qcl::KeyEdit;
using talvo::test::RecordingDialogs;

namespace {

// A shown window with the key field and a second field the focus can move to.
class KeyEditTest : public talvo::test::FailOnQtWarning
{
protected:
    void makeField(int byteCount, const QByteArray& key)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        edit = new KeyEdit(byteCount, window.get());
        edit->setByteArray(key);
        layout->addWidget(edit);
        layout->addWidget(new QLineEdit(window.get()));
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        edit->setFocus();
    }

    // Types the keys at the cursor (after selecting everything when asked) and leaves the field.
    void enter(const QString& keys, bool selectAll, Qt::Key leave)
    {
        edit->setFocus();
        edit->setCursorPosition(0);
        if (selectAll)
            edit->selectAll();
        QTest::keyClicks(edit, keys);
        QTest::keyClick(edit, leave);
        QApplication::processEvents();
    }

    RecordingDialogs dialogs;
    std::unique_ptr<QWidget> window;
    KeyEdit* edit = nullptr;
};

TEST_F(KeyEditTest, IsMaskedUntilRevealedAndWideEnoughForEveryPair)
{
    for (const int byteCount : {4, 16}) {
        makeField(byteCount, QByteArray(byteCount, '\xAB'));
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(edit->displayText().contains("AB"));
        edit->revealAction()->trigger();
        EXPECT_TRUE(edit->isRevealed());
        EXPECT_EQ(edit->displayText(), QByteArray(byteCount, '\xAB').toHex(' ').toUpper());
        // The revealed text fits beside the button.
        const int textWidth = edit->fontMetrics().horizontalAdvance(edit->displayText());
        EXPECT_GE(edit->width(), textWidth + 16 + edit->textMargins().left()) << byteCount;
        EXPECT_GE(edit->minimumSizeHint().width(), textWidth + 16) << byteCount;
        edit->revealAction()->trigger();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    }
}

// Typing goes over the pairs from the cursor on: the first digit never clears the rest of the key.
TEST_F(KeyEditTest, AWholeKeyIsTakenOnceEditingEnds)
{
    makeField(4, QByteArray::fromHex("11223344"));
    QSignalSpy taken(edit, &KeyEdit::bytesChanged);
    enter("A", false, Qt::Key_Tab);
    EXPECT_EQ(edit->byteArray(), QByteArray::fromHex("A1223344"));
    enter("0102030405", true, Qt::Key_Return);
    EXPECT_EQ(edit->byteArray(), QByteArray::fromHex("01020304"));
    ASSERT_GE(taken.count(), 2);
    EXPECT_EQ(taken.back().at(0).toByteArray(), QByteArray::fromHex("01020304"));
    EXPECT_TRUE(dialogs.dialogs().empty());
}

TEST_F(KeyEditTest, AShorterEntryIsRefusedAndTheKeyStays)
{
    struct Case
    {
        int byteCount;
        const char* typed;
        Qt::Key leave;
    };
    const Case cases[] = {
        {4, "1", Qt::Key_Tab}, {4, "1", Qt::Key_Return}, {4, "1234567", Qt::Key_Tab},
        {16, "0102", Qt::Key_Return}, {16, "0102030405060708090A0B0C0D0E0F1", Qt::Key_Tab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " of " + std::to_string(c.byteCount));
        const QByteArray key(c.byteCount, '\x5A');
        makeField(c.byteCount, key);
        QSignalSpy taken(edit, &KeyEdit::bytesChanged);
        QSignalSpy refused(edit, &KeyEdit::entryRefused);
        const std::size_t boxes = dialogs.dialogs().size();
        enter(QString::fromLatin1(c.typed), true, c.leave);
        EXPECT_EQ(edit->byteArray(), key);
        EXPECT_EQ(edit->text().remove(' '), QString::fromLatin1(key.toHex()).toUpper());
        for (const QList<QVariant>& signal : taken)
            EXPECT_EQ(signal.at(0).toByteArray(), key);
        EXPECT_EQ(refused.count(), 1);
        ASSERT_EQ(dialogs.dialogs().size(), boxes + 1);
        EXPECT_EQ(dialogs.dialogs().back().kind, "warning");
        EXPECT_EQ(dialogs.dialogs().back().title, "Key");
        EXPECT_EQ(dialogs.dialogs().back().text,
                  QString("A key of %1 bytes needs all its %2 hex digits; the entry was not taken and the key "
                          "stays as it was.")
                      .arg(c.byteCount)
                      .arg(2 * c.byteCount));
    }
}

}  // namespace
