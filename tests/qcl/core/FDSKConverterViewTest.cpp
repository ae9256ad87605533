// The FDSK <-> QR code converter: both directions, the status texts, typing rules and the export.
#include "core/FDSKConverterView.h"
#include "core/HexLineEdit.h"
#include "core/ToolDialog.h"

#include "knxqr/FdskCode.h"
#include "knxqr/QrSvg.h"

#include "qtsupport/RecordingDialogs.h"
#include "support/AllLoggersCapture.h"

#include <Poco/Exception.h>
#include <Poco/TemporaryFile.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace qcl;
using talvo::test::RecordingDialogs;

namespace {

// The helpers look up the view's children by object name on each call; dialogs is declared before
// view, so it is constructed first and destroyed last.
class FDSKConverterViewTest : public ::testing::Test {
protected:
    QLineEdit* code() const { return view.findChild<QLineEdit*>(QStringLiteral("editQrString")); }
    QString status() const { return view.findChild<QLineEdit*>(QStringLiteral("editStatus"))->text(); }
    HexLineEdit* serial() const { return view.findChild<HexLineEdit*>(QStringLiteral("editSerialNumber")); }
    HexLineEdit* fdsk() const { return view.findChild<HexLineEdit*>(QStringLiteral("editFDSK")); }
    QPushButton* exportButton() const { return view.findChild<QPushButton*>(QStringLiteral("buttonExport")); }
    // A picture counts as shown when the SVG widget's renderer holds valid content; after an
    // invalid code it holds none.
    bool showsPicture() const { return view.findChild<QSvgWidget*>(QStringLiteral("view"))->renderer()->isValid(); }

    // The human-readable code for the bytes the editors hold, computed by the library
    // independently of the view.
    std::string expectedHuman() const
    {
        return vormek::knxqr::encodeHumanReadable(serial()->bytes(), fdsk()->bytes());
    }

    // Replaces the code as a user would and leaves the field with Return.
    void enterCode(const QString& text)
    {
        // Selecting everything first makes the typed characters replace the whole code; Return
        // finishes editing, and only then is the code judged.
        code()->selectAll();
        QTest::keyClicks(code(), text);
        QTest::keyClick(code(), Qt::Key_Return);
    }

    // A code of the current bytes with one character changed inside the alphabet: the checksum fails.
    QString corruptedCode() const
    {
        QString text = QString::fromStdString(expectedHuman());
        // The first character is swapped between A and B, both inside the alphabet, so the decoder
        // fails on the checksum and not on the character; a swap keeps the text changed even when
        // it already starts with A.
        text[0] = text[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        return text;
    }

    RecordingDialogs dialogs;
    FDSKConverterView view;
};

}  // namespace

TEST_F(FDSKConverterViewTest, OpensValidWithTheExample)
{
    // The view opens with an example of 6 serial bytes and 16 key bytes.
    EXPECT_EQ(serial()->bytes().size(), 6u);
    EXPECT_EQ(fdsk()->bytes().size(), 16u);
    EXPECT_EQ(code()->text().toStdString(), expectedHuman());
    EXPECT_EQ(status(), QStringLiteral("Valid"));
    EXPECT_TRUE(showsPicture());
    EXPECT_TRUE(exportButton()->isEnabled());
    // The minimum width of 450 is the one ToolDialog takes over.
    EXPECT_EQ(view.minimumWidth(), 450);
    EXPECT_TRUE(dialogs.dialogs().empty());
}

// In the tool dialog at the size it opens with, the FDSK field shows all its 16 bytes, at their
// widest: with the cursor after the last byte the text has not scrolled off its first one.
TEST(FDSKConverterViewSize, TheFdskFieldShowsAllItsBytes)
{
    qcl::ToolDialog dialog;
    auto* view = new FDSKConverterView;
    dialog.setWidget(view);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* fdsk = view->findChild<HexLineEdit*>(QStringLiteral("editFDSK"));
    // Both byte sets are checked in the same way; the second is one pair repeated sixteen times.
    for (const QByteArray& bytes : {QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"), QByteArray(16, '\xDD')}) {
        fdsk->setByteArray(bytes);
        // end(false) moves the cursor after the last byte without selecting, so the field scrolls
        // to keep the end in view if the text does not fit.
        fdsk->end(false);
        QApplication::processEvents();
        const QRect text = fdsk->contentsRect();
        // A point 3 pixels into the text area maps to cursor position 0 only while the first byte
        // is still in view, that is, only if the text did not scroll.
        EXPECT_EQ(fdsk->cursorPositionAt(QPoint(text.left() + 3, text.center().y())), 0) << bytes.toHex().toStdString();
    }
}

TEST_F(FDSKConverterViewTest, ByteEditsChangeTheCodeAtOnce)
{
    const QString before = code()->text();
    // With the cursor at 0, the mask overwrites the first digit, so typing E sets the high nibble
    // of the first key byte to 0xE.
    fdsk()->setCursorPosition(0);
    QTest::keyClicks(fdsk(), "E");
    EXPECT_NE(code()->text(), before);
    EXPECT_EQ(code()->text().toStdString(), expectedHuman());
    EXPECT_EQ(fdsk()->bytes()[0] >> 4, 0xE);
    serial()->setCursorPosition(0);
    // A change to the serial number also re-encodes at once, without Return.
    QTest::keyClicks(serial(), "C");
    EXPECT_EQ(code()->text().toStdString(), expectedHuman());
    EXPECT_EQ(status(), QStringLiteral("Valid"));
}

TEST_F(FDSKConverterViewTest, TypedCodeFillsTheBytes)
{
    const std::vector<unsigned char> newSerial{0x00, 0x83, 0xA1, 0xB2, 0xC3, 0xD4};
    const std::vector<unsigned char> newFdsk(16, 0x5A);
    // The code is typed in lower case and still decodes to the same bytes.
    enterCode(QString::fromStdString(vormek::knxqr::encodeHumanReadable(newSerial, newFdsk)).toLower());
    EXPECT_EQ(serial()->bytes(), newSerial);
    EXPECT_EQ(fdsk()->bytes(), newFdsk);
    EXPECT_EQ(status(), QStringLiteral("Valid"));
    EXPECT_TRUE(showsPicture());
}

TEST_F(FDSKConverterViewTest, ChecksumFailureIsShownAndDisablesExport)
{
    const std::vector<unsigned char> serialBefore = serial()->bytes();
    const QString corrupted = corruptedCode();
    std::string decoderText;
    try {
        // The decoder's own message for this code is read first, so the view's status can be
        // compared with it.
        vormek::knxqr::decodeHumanReadable(corrupted.toStdString());
    } catch (const Poco::Exception& e) {
        decoderText = e.displayText();
    }
    ASSERT_FALSE(decoderText.empty());
    enterCode(corrupted);
    // The view shows the decoder's text after "Invalid: ", and a failed code leaves the bytes
    // unchanged.
    EXPECT_EQ(status().toStdString(), "Invalid: " + decoderText);
    EXPECT_FALSE(showsPicture());
    EXPECT_FALSE(exportButton()->isEnabled());
    EXPECT_EQ(serial()->bytes(), serialBefore);

    // The code the editors hold, entered again, is valid again.
    enterCode(QString::fromStdString(expectedHuman()));
    EXPECT_EQ(status(), QStringLiteral("Valid"));
    EXPECT_TRUE(showsPicture());
    EXPECT_TRUE(exportButton()->isEnabled());
}

TEST_F(FDSKConverterViewTest, CharactersOutsideTheAlphabetCannotBeTyped)
{
    // Clearing the field first means the typed characters go into an empty field.
    code()->setText(QString());
    code()->setCursorPosition(0);
    // The digits 0, 1, 8 and 9 are refused and a is upper-cased; the dashes are the separators of
    // the field's mask.
    QTest::keyClicks(code(), "0189a");
    EXPECT_EQ(code()->text(), QStringLiteral("A-----"));
}

TEST_F(FDSKConverterViewTest, IncompleteCodeIsYellowWhileTypingAndInvalidWhenLeft)
{
    code()->setText(QString());
    code()->setCursorPosition(0);
    QTest::keyClicks(code(), "ABC");
    // While the code is incomplete, the status is "..." and the field is styled yellow; only
    // Return judges it.
    EXPECT_EQ(status(), QStringLiteral("..."));
    EXPECT_TRUE(code()->styleSheet().contains(QStringLiteral("yellow")));
    QTest::keyClick(code(), Qt::Key_Return);
    EXPECT_EQ(status(), QStringLiteral("Invalid: Incomplete QR string"));
    EXPECT_FALSE(showsPicture());
    EXPECT_FALSE(exportButton()->isEnabled());
    enterCode(QString::fromStdString(expectedHuman()));
    // A valid code removes the yellow style sheet.
    EXPECT_TRUE(code()->styleSheet().isEmpty());
}

// An FDSK that is no key (not every pair typed, or all zero) gets no code, no picture and no
// export, whether it is typed into the byte field or comes with a code; a code's serial number and
// FDSK are then not taken.
TEST_F(FDSKConverterViewTest, AShortOrZeroFdskIsNoKey)
{
    struct Case
    {
        const char* name;
        std::function<void()> enter;
        QString status;
        bool codeCleared;
    };
    // The two expected statuses: a key with digits missing and a key of all zeros.
    const QString shortFdsk = QStringLiteral("Invalid: An FDSK of 16 bytes needs all its 32 hex digits");
    const QString zeroFdsk = QStringLiteral("Invalid: An FDSK of 16 zero bytes is no key");
    const Case cases[] = {
        {"two digits typed", [this] { fdsk()->selectAll(); QTest::keyClicks(fdsk(), "0A"); }, shortFdsk, true},
        {"31 digits typed", [this] { fdsk()->selectAll(); QTest::keyClicks(fdsk(), QString(31, QLatin1Char('7'))); },
         shortFdsk, true},
        {"zeros typed", [this] { fdsk()->selectAll(); QTest::keyClicks(fdsk(), QString(32, QLatin1Char('0'))); },
         zeroFdsk, true},
        {"code of zeros", [this] { enterCode(QStringLiteral("AAAAAA-AAAAAA-AAAAAA-AAAAAA-AAAAAA-AAAAAA")); }, zeroFdsk,
         false},
        {"code of zeros with a serial number",
         [this] {
             enterCode(QString::fromStdString(
                 vormek::knxqr::encodeHumanReadable({0x00, 0xFA, 0x10, 0x20, 0x30, 0x41}, std::vector<unsigned char>(16))));
         },
         zeroFdsk, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setBytes emits nothing when the edit already holds these bytes, as it does after the
        // code cases, so the view's handler is called directly to restore the Valid state.
        fdsk()->setBytes(std::vector<unsigned char>(16, 0x5A));
        view.onEditFDSKChanged(fdsk()->byteArray());
        ASSERT_EQ(status(), QStringLiteral("Valid"));
        const std::vector<unsigned char> serialBefore = serial()->bytes();
        c.enter();
        EXPECT_EQ(status(), c.status);
        EXPECT_FALSE(showsPicture());
        EXPECT_FALSE(exportButton()->isEnabled());
        // No case may change the serial number.
        EXPECT_EQ(serial()->bytes(), serialBefore);
        // A typed key that is no key clears the code field down to its mask's separators, while a
        // rejected code leaves the previous key bytes in the editor.
        if (c.codeCleared)
            EXPECT_EQ(code()->text(), QStringLiteral("-----"));
        else
            EXPECT_EQ(fdsk()->bytes(), std::vector<unsigned char>(16, 0x5A));
    }
    // The whole key typed is valid again.
    fdsk()->selectAll();
    // Typing all 32 digits makes the key complete and valid again, and the code follows it.
    QTest::keyClicks(fdsk(), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(status(), QStringLiteral("Valid"));
    EXPECT_EQ(code()->text().toStdString(), expectedHuman());
    EXPECT_TRUE(showsPicture());
    EXPECT_TRUE(exportButton()->isEnabled());
    EXPECT_TRUE(dialogs.dialogs().empty());
}

// Return in a field of the converter's dialog ends that field's editing; it opens no export.
TEST(FDSKConverterViewDialog, ReturnInAFieldDoesNotExport)
{
    // RecordingDialogs is declared first, so any file dialog or message box the view opens is
    // recorded.
    RecordingDialogs dialogs;
    qcl::ToolDialog dialog;
    auto* view = new FDSKConverterView;
    dialog.setWidget(view);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (const char* field : {"editFDSK", "editSerialNumber", "editQrString"}) {
        SCOPED_TRACE(field);
        auto* edit = view->findChild<QLineEdit*>(QString::fromLatin1(field));
        edit->setFocus();
        // Both Return and keypad Enter are tried, since in a QDialog either key can press a
        // default button.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(dialogs.dialogs().empty());
    }
    // The keys must not have accepted or rejected the dialog either.
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(FDSKConverterViewTest, ExportReplacesTheFileWithTheDocumentOwnerOnly)
{
    Poco::TemporaryFile file;
    {
        // The old file holds 20000 characters, so any of it left over after the export would show
        // up in the comparison.
        std::ofstream longer(file.path());
        longer << std::string(20000, 'x');
    }
    ::chmod(file.path().c_str(), 0644);
    dialogs.answerFileName(QString::fromStdString(file.path()));
    exportButton()->click();
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "save");
    EXPECT_EQ(dialogs.dialogs()[0].title, QStringLiteral("Save As"));
    // The save dialog proposes fdsk.svg with an svg filter.
    EXPECT_EQ(dialogs.dialogs()[0].text, QStringLiteral("fdsk.svg"));
    EXPECT_EQ(dialogs.lastFilter(), QStringLiteral("svg (*.svg)"));
    std::ifstream in(file.path());
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string code = vormek::knxqr::encode(serial()->bytes(), fdsk()->bytes());
    // The file holds exactly the library's SVG for the current code.
    EXPECT_EQ(written, vormek::knxqr::toSvg(code, -1));
    struct stat info {};
    ASSERT_EQ(::stat(file.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FDSKConverterViewTest, ExportThatCannotBeWrittenWarns)
{
    // Writing into a folder that does not exist makes the export fail.
    dialogs.answerFileName(QStringLiteral("/nonexistent-folder/fdsk.svg"));
    exportButton()->click();
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    // First the save dialog, then a warning that names the path.
    EXPECT_EQ(dialogs.dialogs()[1].kind, "warning");
    EXPECT_TRUE(dialogs.dialogs()[1].text.contains(QStringLiteral("/nonexistent-folder/fdsk.svg")));
    // A cancelled dialog writes nothing and asks nothing more.
    exportButton()->click();
    // The second click adds only the cancelled save dialog.
    EXPECT_EQ(dialogs.dialogs().size(), 3u);
}

TEST(FDSKConverterViewLogTest, SessionLogsNoKeyOrCode)
{
    // Every logger's output is captured before the view exists, so its construction is covered
    // too.
    talvo::test::AllLoggersCapture logs;
    logs.capture();
    RecordingDialogs dialogs;
    std::vector<std::string> secrets;
    {
        FDSKConverterView view;
        auto* fdsk = view.findChild<HexLineEdit*>(QStringLiteral("editFDSK"));
        auto* serial = view.findChild<HexLineEdit*>(QStringLiteral("editSerialNumber"));
        auto* code = view.findChild<QLineEdit*>(QStringLiteral("editQrString"));
        fdsk->setCursorPosition(0);
        // The session touches the key in each way once: typing, a written export, a failed export,
        // and two invalid codes.
        QTest::keyClicks(fdsk, "D1");
        Poco::TemporaryFile file;
        dialogs.answerFileName(QString::fromStdString(file.path()));
        view.findChild<QPushButton*>(QStringLiteral("buttonExport"))->click();
        dialogs.answerFileName(QStringLiteral("/nonexistent-folder/fdsk.svg"));
        view.findChild<QPushButton*>(QStringLiteral("buttonExport"))->click();
        code->selectAll();
        // Forty characters plus an A, and then only twenty characters, give two invalid codes, so
        // the error paths get logged as well.
        QTest::keyClicks(code, code->text().left(40) + QStringLiteral("A"));
        QTest::keyClick(code, Qt::Key_Return);
        code->selectAll();
        QTest::keyClicks(code, code->text().left(20));
        QTest::keyClick(code, Qt::Key_Return);
        const std::vector<unsigned char> key = fdsk->bytes();
        // The secrets come from the final bytes, in every form they can be written: both code
        // forms, the spaced hex, and the unspaced hex in upper and lower case.
        secrets = {vormek::knxqr::encode(serial->bytes(), key), vormek::knxqr::encodeHumanReadable(serial->bytes(), key),
                   fdsk->text().toStdString(), fdsk->text().remove(' ').toStdString(),
                   fdsk->text().remove(' ').toLower().toStdString()};
    }
    // The session must have logged something; otherwise the check below would pass trivially.
    EXPECT_FALSE(logs.texts().empty());
    for (const std::string& line : logs.texts()) {
        for (const std::string& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}
