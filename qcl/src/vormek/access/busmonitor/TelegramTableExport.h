// The text export of the bus monitor's telegram table: a header line and one line per row, every
// column (hidden ones too) as the table shows it, each field followed by the separator that the
// file name chooses: ";" for a name containing ".csv", else a tab for ".txt", else none. A field
// holding the separator, a quote, CR or LF is quoted (quotes doubled); in CSV a field starting
// with = + - or @ gets a leading apostrophe, so a spreadsheet never takes it for a formula. The
// file is UTF-8.
//
// The bus monitor page's export operation calls exportTableText. GUI thread only.
#pragma once

#include <QString>

class QAbstractItemModel;
class QWidget;

namespace qcl {

// The whole export text for the file name's separator.
QString tableText(const QAbstractItemModel& model, const QString& fileName);

// Writes the export to the file; a file that cannot be opened or written, or any other failure,
// is reported in a warning box and gives false.
bool exportTableText(QWidget* parent, const QAbstractItemModel& model, const QString& fileName);

}  // namespace qcl
