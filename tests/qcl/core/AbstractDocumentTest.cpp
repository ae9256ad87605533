// The document base: untitled names, Save and Save As, the close prompt and the reload of a
// watched file that another program changed.
#include "core/AbstractDocument.h"

#include "qtsupport/FailOnQtWarning.h"
#include "qtsupport/RecordingDialogs.h"

#include <Poco/Exception.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qcl {
namespace {

using talvo::test::RecordingDialogs;

// A text document whose save writes a file, or reports false, or throws, as the test says.
class TestDocument : public AbstractDocument
{
public:
    // Chooses how saveFile ends: Write creates the file and clears the modified flag, False
    // reports failure without writing, and Throw raises a Poco file exception so that the base
    // class's error path runs.
    enum class SaveResult { Write, False, Throw };

    QStringList fileExtensions() const override { return extensions; }
    QStringList fileTypeNames() const override { return names; }
    bool numberUntitled() const override { return numbered; }
    bool isModified() const override { return dirty; }
    // The path is recorded before the outcome is decided, so tests can count save attempts even
    // when a save fails; only the Write case clears dirty, which is what isModified and the close
    // prompt read afterwards.
    bool saveFile(const QString& path) override
    {
        saved << path;
        if (result == SaveResult::Throw)
            throw Poco::FileException("disk full");
        if (result == SaveResult::False)
            return false;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("text");
        dirty = false;
        return true;
    }
    // Stands in for a reload: the watcher test counts entries in opened to see whether the base
    // class reloaded the file, and clearing dirty matches a freshly loaded document.
    bool openFile(const QString& path) override
    {
        opened << path;
        dirty = false;
        return true;
    }

    // Public knobs that the tests set directly: extensions and names feed the save dialog's
    // filter, numbered selects Untitled or UntitledN, and dirty is what isModified reports.
    QStringList extensions{"txt"};
    QStringList names{"Text file"};
    bool numbered = true;
    bool dirty = false;
    SaveResult result = SaveResult::Write;
    // saved and opened log every path handed to saveFile and openFile, in call order.
    QStringList saved;
    QStringList opened;
};

// Sends a real close event through Qt so that the base class's close handling decides; the result
// is whether the event was accepted, that is, whether the document would close.
bool closes(TestDocument& document)
{
    QCloseEvent event;
    QApplication::sendEvent(&document, &event);
    return event.isAccepted();
}

// Members are constructed in declaration order and destroyed in reverse, so the document goes
// first while the temporary directory and the recording dialogs still exist.
class AbstractDocumentTest : public talvo::test::FailOnQtWarning
{
protected:
    // Builds a path inside the fixture's temporary directory, which is removed together with the
    // fixture.
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    QTemporaryDir dir;
    RecordingDialogs dialogs;
    TestDocument document;
};

TEST_F(AbstractDocumentTest, UntitledDocumentsShareOneRunningNumber)
{
    document.newDocument();
    // The running number is shared by all documents, and earlier tests may already have used some
    // of it, so the test reads the number it got: Untitled5 gives 5, and the next numbered
    // documents must be Untitled6 and Untitled7.
    const int first = document.fileName().mid(QStringLiteral("Untitled").size()).toInt();
    TestDocument second;
    second.newDocument();
    EXPECT_EQ(second.fileName(), QStringLiteral("Untitled%1").arg(first + 1));
    // [*] is Qt's placeholder for the modified marker in a window title.
    EXPECT_EQ(second.windowTitle(), second.fileName() + "[*]");
    TestDocument plain;
    plain.numbered = false;
    // An unnumbered document takes plain Untitled and does not advance the counter, which is why
    // third still gets first + 2.
    plain.newDocument();
    EXPECT_EQ(plain.fileName(), "Untitled");
    TestDocument third;
    third.newDocument();
    EXPECT_EQ(third.fileName(), QStringLiteral("Untitled%1").arg(first + 2));
    EXPECT_TRUE(third.isUntitled());

    // The modified signal drives the title's marker.
    emit third.modified(true);
    EXPECT_TRUE(third.isWindowModified());
}

TEST_F(AbstractDocumentTest, SaveAsProposesTheNameWithTheFirstExtension)
{
    struct Case {
        QString name;
        QString proposed;
    };
    document.extensions = QStringList{"qtlg"};
    document.names = QStringList{"Quillet Telegram List"};
    // Each case first creates a file of that name. A name that already ends with the first
    // extension is kept; otherwise the extension is appended, and the check is case-sensitive, so
    // x.QTLG becomes x.QTLG.qtlg.
    for (const Case& c : {Case{"TelList1", "TelList1.qtlg"}, Case{"x.qtlg", "x.qtlg"}, Case{"x.QTLG", "x.QTLG.qtlg"}}) {
        QFile(path(c.name)).open(QIODevice::WriteOnly);
        document.setFileName(path(c.name));
        // No file name is queued, so the recorded dialog cancels and saveAs returns false; the
        // proposed name is the text the dialog was shown with.
        EXPECT_FALSE(document.saveAs());
        EXPECT_EQ(QFileInfo(dialogs.dialogs().back().text).fileName(), c.proposed);
        EXPECT_EQ(dialogs.lastFilter(), "Quillet Telegram List (*.qtlg)");
    }
    // With several types, the filter lists each name with its extension, joined by Qt's ;;
    // separator.
    document.extensions = QStringList{"a", "b"};
    document.names = QStringList{"A", "B"};
    document.saveAs();
    EXPECT_EQ(dialogs.lastFilter(), "A (*.a);;B (*.b)");
    EXPECT_TRUE(document.saved.isEmpty());  // every dialog was cancelled
    for (const auto& dialog : dialogs.dialogs())
        EXPECT_EQ(dialog.kind, "save");
}

TEST_F(AbstractDocumentTest, SaveAsksOnceThenWritesToTheCanonicalFile)
{
    document.newDocument();
    QDir(dir.path()).mkdir("sub");
    // The answer goes through sub/.., so the stored name can be checked for canonical form:
    // capture.txt directly in the temporary directory.
    dialogs.answerFileName(path("sub/../capture.txt"));
    EXPECT_TRUE(document.save());
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "Save As");
    // canonicalFilePath is empty for a file that does not exist, so this check also needs the file
    // to have been written before the name was taken.
    EXPECT_EQ(document.fileName(), QFileInfo(path("capture.txt")).canonicalFilePath());
    EXPECT_EQ(document.windowTitle(), "capture.txt[*]");
    EXPECT_FALSE(document.isUntitled());

    // A titled document saves straight to its name: no second dialog, and saveFile receives the
    // stored canonical name.
    EXPECT_TRUE(document.save());
    EXPECT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(document.saved.back(), document.fileName());
    // No override cursor may be left behind after a save.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AbstractDocumentTest, FailedSaveKeepsTheNameAndReportsFalse)
{
    document.newDocument();
    const QString name = document.fileName();

    // A save that reports false is no success.
    document.result = TestDocument::SaveResult::False;
    // A false result leaves the name unchanged and shows nothing; only an exception leads to a
    // message box.
    EXPECT_FALSE(document.saveToFile(path("a.txt")));
    EXPECT_EQ(document.fileName(), name);
    EXPECT_TRUE(dialogs.dialogs().empty());

    document.result = TestDocument::SaveResult::Throw;
    EXPECT_FALSE(document.saveToFile(path("a.txt")));
    EXPECT_EQ(document.fileName(), name);
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    // Poco's displayText is the exception's name, a colon and its message, so the box shows the
    // FileException name followed by the message.
    EXPECT_EQ(dialogs.dialogs()[0].text, "File access error: disk full");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AbstractDocumentTest, ClosePromptKeepsAModifiedDocumentUnlessSavedOrDiscarded)
{
    document.newDocument();
    // An unmodified document closes without asking.
    EXPECT_TRUE(closes(document));  // not modified: no prompt
    EXPECT_TRUE(dialogs.dialogs().empty());

    document.dirty = true;
    // Each queued answer is taken by the next question box; Cancel keeps the document open.
    dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(closes(document));
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    // The prompt is titled with the document's name.
    EXPECT_EQ(dialogs.dialogs()[0].title, document.fileName());
    EXPECT_EQ(dialogs.dialogs()[0].text, "The document has been modified.\nDo you want to save your changes?");

    // The answer Save leads to Save As for the untitled document; no file name is queued, so that
    // dialog cancels and the close is refused.
    dialogs.answer(QMessageBox::Save);  // then the Save As dialog is cancelled
    EXPECT_FALSE(closes(document));

    dialogs.answer(QMessageBox::Discard);
    EXPECT_TRUE(closes(document));
    // Discard closes without calling saveFile.
    EXPECT_TRUE(document.saved.isEmpty());

    // A save that writes nothing does not close the document.
    document.result = TestDocument::SaveResult::False;
    // Save plus a file name reaches saveFile, but the save reports false or throws, so the event
    // is ignored and the document stays open.
    dialogs.answer(QMessageBox::Save);
    dialogs.answerFileName(path("c.txt"));
    EXPECT_FALSE(closes(document));
    document.result = TestDocument::SaveResult::Throw;
    dialogs.answer(QMessageBox::Save);
    dialogs.answerFileName(path("c.txt"));
    EXPECT_FALSE(closes(document));

    document.result = TestDocument::SaveResult::Write;
    dialogs.answer(QMessageBox::Save);
    dialogs.answerFileName(path("c.txt"));
    // Only a save that actually writes accepts the close.
    EXPECT_TRUE(closes(document));
    EXPECT_TRUE(QFile::exists(path("c.txt")));
}

TEST_F(AbstractDocumentTest, WatchedFileIsReloadedWhenAnotherProgramChangesIt)
{
    // The watcher is looked up as a child of the document; it exists from construction on, before
    // the document has any file name.
    auto* watcher = document.findChild<QFileSystemWatcher*>();
    document.newDocument();
    EXPECT_TRUE(document.saveToFile(path("w.txt")));
    EXPECT_TRUE(watcher->files().isEmpty());  // off by default
    document.setWatchFile(true);
    // setWatchFile(true) watches exactly the current file name.
    EXPECT_EQ(watcher->files(), QStringList{document.fileName()});

    QSignalSpy changed(watcher, &QFileSystemWatcher::fileChanged);
    {
        QFile file(path("w.txt"));
        file.open(QIODevice::Append);
        file.write("more");
    }
    // Waits up to five seconds for the change to arrive; the document is unmodified, so it reloads
    // without asking.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(document.opened, QStringList{document.fileName()});
    // The file is still watched after the reload.
    EXPECT_EQ(watcher->files(), QStringList{document.fileName()});

    // Modified: reloaded only when the user agrees.
    document.dirty = true;
    dialogs.answer(QMessageBox::No);
    document.onFileOutsideChanged(document.fileName());
    EXPECT_EQ(document.opened.size(), 1);
    dialogs.answer(QMessageBox::Yes);
    document.onFileOutsideChanged(document.fileName());
    EXPECT_EQ(document.opened.size(), 2);
    // While modified, each call asked exactly once: two calls, two questions.
    EXPECT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(watcher->files(), QStringList{document.fileName()});

    // Our own save is not an outside change.
    document.opened.clear();
    EXPECT_TRUE(document.save());
    // The save writes the watched file; processEvents delivers any pending change notice, and the
    // document must not reload after its own save.
    QApplication::processEvents();
    EXPECT_TRUE(document.opened.isEmpty());
}

}  // namespace
}  // namespace qcl
