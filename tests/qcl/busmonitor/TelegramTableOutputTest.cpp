// Printing and text export of the telegram table: the HTML of the visible columns, the progress
// and its cancel, the row limit, and the export's separators, quoting and failures.
#include "vormek/access/busmonitor/TelegramTableExport.h"
#include "vormek/access/busmonitor/TelegramTablePrinting.h"

#include "qtsupport/RecordingDialogs.h"
#include "support/TableModels.h"

#include <Poco/Exception.h>

#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace qcl {
namespace {

using talvo::test::numberedTableModel;
using talvo::test::RecordingDialogs;
using talvo::test::tableModel;

// Writes the view's table into a string through writeTableHtml; completed, when given, receives
// its result, which is false after a cancel. The flush moves the stream's buffered text into the
// string before it is returned.
QString html(const QTableView& view, QProgressDialog& progress, bool* completed = nullptr)
{
    QString text;
    QTextStream stream(&text, QIODevice::ReadWrite);
    const bool done = writeTableHtml(stream, progress, view);
    if (completed)
        *completed = done;
    stream.flush();
    return text;
}

TEST(TelegramTablePrintingTest, HtmlHoldsTheVisibleColumnsAsEscapedText)
{
    // One row covers a hidden column, an empty header and cell, whitespace runs with a newline,
    // and markup in both a header and a cell.
    auto model = tableModel({"Num", "Hidden", "", "Telegram", "A&B"},
                            {{"0001", "x", "", "29  00\n BC", "<img src=\"/etc/passwd\"><b>bold</b>"}});
    QTableView view;
    view.setModel(model.get());
    view.setColumnHidden(1, true);
    QProgressDialog progress;
    // The hidden column is left out, the empty header gives an empty th and the empty cell
    // "&nbsp;", only the Telegram header gets width=200, the whitespace run "29  00\n BC" becomes
    // "29 00 BC", and "&", "<", ">" and quotes are escaped.
    EXPECT_EQ(html(view, progress),
              "<html>\n<head>\n<title>TelegramView</title><style type=\"text/css\"> \t"
              "* { font-family: 'Courier New', 'Monospace', 'Courier'; font-size: 9px; }\t"
              "* { white-space: pre-wrap; }\tth { text-align: left; }</style>\n</head>\n<body>\n"
              "<table cellspacing=0 cellpadding=2 >\n"
              "<thead><tr><th>Num</th><th></th><th width=200>Telegram</th><th>A&amp;B</th></tr></thead>\n"
              "<tr><td>0001</td><td>&nbsp;</td><td>29 00 BC</td>"
              "<td>&lt;img src=&quot;/etc/passwd&quot;&gt;&lt;b&gt;bold&lt;/b&gt;</td></tr>\n"
              "</table>\n</body>\n</html>\n");
}

TEST(TelegramTablePrintingTest, CancelIsSeenAtEveryStepthRow)
{
    struct Case {
        int rows;
        int rowsWritten;  // when the user cancels as the progress shows 3
    };
    // The user cancels at the same progress value, yet 50 rows leave 4 written and 250 rows leave
    // 7, so how far the writing gets depends on the table's size.
    for (const Case& c : {Case{50, 4}, Case{250, 7}}) {
        auto model = numberedTableModel(c.rows, 2);
        QTableView view;
        view.setModel(model.get());
        QProgressDialog progress;
        // The slot runs inside the progress bar's setValue, so the cancel happens exactly when the
        // bar reaches 3.
        QObject::connect(progress.findChild<QProgressBar*>(), &QProgressBar::valueChanged, &progress,
                         [&progress](int value) {
                             if (value == 3)
                                 progress.cancel();
                         });
        // Starting from true proves that the writer set false.
        bool completed = true;
        const QString text = html(view, progress, &completed);
        EXPECT_FALSE(completed) << c.rows;
        // The extra <tr> is the header row.
        EXPECT_EQ(text.count("<tr>"), 1 + c.rowsWritten) << c.rows;
    }
}

TEST(TelegramTablePrintingTest, MoreThanTenThousandRowsAreRefusedBeforeAnyDialog)
{
    RecordingDialogs dialogs;
    // 10001 rows is one past the limit; the refusal must come as a Poco exception before any
    // dialog is recorded.
    auto model = numberedTableModel(10001, 1);
    QTableView view;
    view.setModel(model.get());
    try {
        printTable(&view, view, "/tmp/capture.qtlg");
        FAIL() << "printed";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "The telegram view is too large for printing. (Max rows = 10000)");
    }
    EXPECT_TRUE(dialogs.dialogs().empty());

    // Exactly the limit gets the print dialog; cancelled, it prints nothing. The printer carries the
    // document's base name.
    model->removeRow(0);
    printTable(&view, view, "/tmp/capture.qtlg");
    ASSERT_EQ(dialogs.dialogs().size(), 1u);
    EXPECT_EQ(dialogs.dialogs()[0].kind, "print");
    EXPECT_EQ(dialogs.dialogs()[0].title, "capture");
}

// Each test gets its own directory and dialog recorder; exported writes the file with no parent
// widget and reads it back as UTF-8.
class TelegramTableExportTest : public ::testing::Test
{
protected:
    QString exported(const QAbstractItemModel& model, const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(exportTableText(nullptr, model, path));
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir dir;
    RecordingDialogs dialogs;
};

TEST_F(TelegramTableExportTest, FileNameChoosesTheSeparatorAfterEveryField)
{
    auto model = tableModel({"Num", "", "Telegram"}, {{"0001", "", "29 00"}, {"0002", "x", ""}});
    struct Case {
        QString name;
        QString text;
    };
    // The separator comes from the last suffix alone and is case sensitive: ".csv" gives ";",
    // ".txt" a tab, and anything else, including ".CSV", no separator at all. Every field, the
    // last included, is followed by the separator, so empty cells still take up a place.
    const Case cases[] = {
        {"a.csv", "Num;;Telegram;\n0001;;29 00;\n0002;x;;\n"},
        {"a.txt", "Num\t\tTelegram\t\n0001\t\t29 00\t\n0002\tx\t\t\n"},
        {"a.dat", "NumTelegram\n000129 00\n0002x\n"},
        {"a.txt.csv", "Num;;Telegram;\n0001;;29 00;\n0002;x;;\n"},
        {"a.CSV", "NumTelegram\n000129 00\n0002x\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exported(*model, c.name), c.text) << c.name.toStdString();

    // An empty table: the header line alone.
    model->removeRows(0, 2);
    // No dialog means none of these exports hit an error.
    EXPECT_EQ(exported(*model, "empty.csv"), "Num;;Telegram;\n");
    EXPECT_TRUE(dialogs.dialogs().empty());
}

TEST_F(TelegramTableExportTest, FieldsAreQuotedAndFormulasDefused)
{
    auto model = tableModel({"A", "B", "C", "D", "E", "F", "G", "H"},
                            {{"a;b", "say \"hi\"", "one\ntwo", "=1+2", "-3", "+x", "@SUM(A1)", "Grüße\tx"}});
    // In the ";" export, a field holding ";", a quote or a newline is quoted with its quotes
    // doubled, and a field starting with "=", "-", "+" or "@" gets a leading apostrophe; a tab
    // alone is not quoted.
    EXPECT_EQ(exported(*model, "a.csv").section('\n', 1),
              "\"a;b\";\"say \"\"hi\"\"\";\"one\ntwo\";'=1+2;'-3;'+x;'@SUM(A1);Grüße\tx;\n");
    // A tab-separated export quotes the tab and leaves formulas alone.
    EXPECT_EQ(exported(*model, "a.txt").section('\n', 1),
              "a;b\t\"say \"\"hi\"\"\"\t\"one\ntwo\"\t=1+2\t-3\t+x\t@SUM(A1)\t\"Grüße\tx\"\t\n");
}

TEST_F(TelegramTableExportTest, FileThatCannotBeWrittenIsReported)
{
    auto model = numberedTableModel(3, 2);
    // A missing directory fails when the file is created; /dev/full opens but fails on write, so
    // both error paths are reached.
    EXPECT_FALSE(exportTableText(nullptr, *model, dir.filePath("missing/a.csv")));
    EXPECT_FALSE(exportTableText(nullptr, *model, "/dev/full"));
    ASSERT_EQ(dialogs.dialogs().size(), 2u);
    EXPECT_EQ(dialogs.dialogs()[0].title, "Exception");
    EXPECT_TRUE(dialogs.dialogs()[0].text.startsWith("Cannot create file")) << dialogs.dialogs()[0].text.toStdString();
    EXPECT_TRUE(dialogs.dialogs()[1].text.startsWith("Cannot write file")) << dialogs.dialogs()[1].text.toStdString();
    // The failed export creates neither the file nor its directory.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/a.csv")));
}

}  // namespace
}  // namespace qcl
