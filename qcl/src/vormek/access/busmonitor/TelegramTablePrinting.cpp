/*
 * Prints the telegram table. writeTableHtml streams an HTML document of the view's visible columns
 * into a text stream, one table row per model row, and checks for a cancel after each row.
 * printTable first refuses tables over MaxPrintRows. It then sets up an A4 landscape printer and
 * asks the user through UserDialogs. It builds the HTML in a string, lays it out with a
 * QTextDocument and prints it.
 */
#include "vormek/access/busmonitor/TelegramTablePrinting.h"

#include "core/ProgressSteps.h"
#include "core/UserDialogs.h"

#include <Poco/Exception.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPrinter>
#include <QTableView>
#include <QTextDocument>
#include <QTextStream>

#include <memory>

namespace qcl {

namespace {

const char* const TranslationContext = "BusMonitorPage";
// The model column whose header gets a fixed width of 200.
constexpr int TelegramColumn = 3;

// A cell as printed: white space collapsed, escaped, and a blank that keeps an empty cell's height.
QString cellHtml(const QString& text)
{
    // Collapses runs of white space, newlines included, e.g. "  a \n b " becomes "a b", so the
    // pre-wrap style does not break a cell over lines.
    const QString simplified = text.simplified();
    return simplified.isEmpty() ? QStringLiteral("&nbsp;") : simplified.toHtmlEscaped();
}

}  // namespace

bool writeTableHtml(QTextStream& stream, QProgressDialog& progress, const QTableView& view)
{
    progress.show();
    progress.setValue(0);
    const QAbstractItemModel& model = *view.model();
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    // A step from progressStep, handed to cancelledAt on each row.
    const int step = progressStep(rows);

    stream << "<html>\n<head>\n<title>TelegramView</title>"
           << "<style type=\"text/css\"> \t"
           << "* { font-family: 'Courier New', 'Monospace', 'Courier'; font-size: 9px; }\t"
           << "* { white-space: pre-wrap; }\t"
           << "th { text-align: left; }</style>\n</head>\n<body>\n<table cellspacing=0 cellpadding=2 >\n";

    stream << "<thead><tr>";
    for (int column = 0; column < columns; ++column) {
        // The header and the cells use the same hidden-column test, so the headers stay above
        // their cells.
        if (view.isColumnHidden(column))
            continue;
        const QString title = model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toHtmlEscaped();
        // Compared against the model column, so when column 3 is hidden no header gets the width.
        stream << (column == TelegramColumn ? "<th width=200>" : "<th>") << title << "</th>";
    }
    stream << "</tr></thead>\n";

    for (int row = 0; row < rows; ++row) {
        stream << "<tr>";
        for (int column = 0; column < columns; ++column) {
            if (!view.isColumnHidden(column))
                stream << "<td>" << cellHtml(model.index(row, column).data(Qt::DisplayRole).toString()) << "</td>";
        }
        stream << "</tr>\n";
        if (cancelledAt(progress, row, step))
            return false;
    }
    stream << "</table>\n</body>\n</html>\n";
    return true;
}

void printTable(QWidget* parent, const QTableView& view, const QString& documentFileName)
{
    // Checked before the printer dialog, so the user is never asked for a printer for a table that
    // would be refused.
    if (view.model()->rowCount() > MaxPrintRows) {
        throw Poco::Exception(
            QCoreApplication::translate(TranslationContext,
                                        "The telegram view is too large for printing. (Max rows = %1)")
                .arg(MaxPrintRows)
                .toStdString());
    }
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QFileInfo(documentFileName).baseName());
    if (!UserDialogs::instance().setUpPrinter(parent, printer))
        return;

    QProgressDialog progress(parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setLabelText(QCoreApplication::translate(TranslationContext, "Prepare for printing ... "));
    QString html;
    // The stream writes into html, which holds the whole document before layout.
    QTextStream stream(&html, QIODevice::ReadWrite);
    if (!writeTableHtml(stream, progress, view))
        return;
    stream.flush();
    const auto document = std::make_unique<QTextDocument>();
    // The HTML is laid out only after the stream has been flushed into html.
    document->setHtml(html);
    document->print(&printer);
}

}  // namespace qcl
