// Printing of the bus monitor's telegram table: the table's visible columns as an HTML table (the
// cells as the table shows them, escaped, so a telegram's text never becomes markup), laid out by
// a QTextDocument on an A4 landscape printer. The whole document is built in memory, so tables of
// more than MaxPrintRows rows are refused.
//
// The bus monitor page's print operation calls printTable; the print dialog goes through
// UserDialogs. GUI thread only.
#pragma once

#include <QString>

class QProgressDialog;
class QTableView;
class QTextStream;
class QWidget;

namespace qcl {

inline constexpr int MaxPrintRows = 10000;

// Writes the HTML of the view's table, showing the progress; false when the user cancelled.
bool writeTableHtml(QTextStream& stream, QProgressDialog& progress, const QTableView& view);

// Asks for the printer and prints the view's table with the document's name. Throws
// Poco::Exception, before any dialog, when the table has more than MaxPrintRows rows; a cancel in
// either dialog prints nothing.
void printTable(QWidget* parent, const QTableView& view, const QString& documentFileName);

}  // namespace qcl
