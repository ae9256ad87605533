// Outside readers of the telegram table's outputs: pdftotext reads the printed PDF (markup in a
// cell prints as text), python's csv module reads the export.
#include "vormek/access/busmonitor/TelegramTableExport.h"
#include "vormek/access/busmonitor/TelegramTablePrinting.h"

#include "qtsupport/RecordingDialogs.h"
#include "support/TableModels.h"
#include "support/TestEnvironment.h"

#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qcl {
namespace {

using talvo::test::RecordingDialogs;
using talvo::test::runCommand;
using talvo::test::tableModel;

// Like sqlite3 above: a nonzero exit adds a failure with the command and its output, and the
// output is still returned.
std::string run(const std::string& command)
{
    const auto result = runCommand(command);
    EXPECT_EQ(result.exitCode, 0) << command << "\n" << result.output;
    return result.output;
}

TEST(TelegramTableOutputPeerTest, PrintedPdfShowsCellsAsTextOnA4Landscape)
{
    QTemporaryDir dir;
    const std::string pdf = dir.filePath("print.pdf").toStdString();
    RecordingDialogs dialogs;
    // The recorded dialogs answer the PDF file question with this path, so printTable writes there
    // without a real dialog.
    dialogs.answerPdfFile(QString::fromStdString(pdf));
    auto model = tableModel({"Num", "Hidden", "Telegram"},
                            {{"0001", "secret", "<b>29 00 BC</b>"}, {"0002", "secret", "<img src=\"missing.png\">"}});
    QTableView view;
    view.setModel(model.get());
    // The hidden column holds "secret", which must not reach the PDF.
    view.setColumnHidden(1, true);
    printTable(&view, view, "capture.qtlg");

    // -layout keeps each table row on one line, and "-" sends the text to standard output.
    const std::string text = run("pdftotext -layout '" + pdf + "' -");
    // The markup shows up as literal text, so the cells were printed escaped, not rendered as
    // HTML.
    EXPECT_NE(text.find("<b>29 00 BC</b>"), std::string::npos) << text;
    EXPECT_NE(text.find("<img src=\"missing.png\">"), std::string::npos) << text;
    EXPECT_NE(text.find("Telegram"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    const std::string info = run("pdfinfo '" + pdf + "'");
    // The title is the document's base name, "capture.qtlg" without its extension.
    EXPECT_NE(info.find("Title:           capture"), std::string::npos) << info;
    // 842 x 595 points is A4 with the width larger than the height, i.e. landscape.
    EXPECT_NE(info.find("842 x 595 pts (A4)"), std::string::npos) << info;
}

TEST(TelegramTableOutputPeerTest, CsvModuleReadsTheExport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("export.csv");
    auto model = tableModel({"Num", "Telegram", "Service"},
                            {{"0001", "a;b \"q\"", "line\r\nbreak"}, {"0002", "=cmd|' /C calc'!A0", "Grüße"}});
    ASSERT_TRUE(exportTableText(nullptr, *model, path));
    // newline='' lets the csv module keep the quoted CRLF inside its field, and the delimiter
    // matches the ";" that a .csv export uses.
    const std::string rows = run("python3 -c \"import csv,sys; [print(repr(r)) for r in "
                                 "csv.reader(open(sys.argv[1], encoding='utf-8', newline=''), delimiter=';')]\" '" +
                                 path.toStdString() + "'");
    // Each row ends with an empty field because the export puts a separator after every field, and
    // the formula cell comes back with a leading apostrophe.
    EXPECT_EQ(rows,
              "['Num', 'Telegram', 'Service', '']\n"
              "['0001', 'a;b \"q\"', 'line\\r\\nbreak', '']\n"
              "['0002', \"'=cmd|' /C calc'!A0\", 'Grüße', '']\n");
}

}  // namespace
}  // namespace qcl
