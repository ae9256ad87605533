/*
 * Writes the telegram table as delimited text. tableText walks the header and then every row and
 * column of the model, as the model shows them. Each text passes through field, which applies the
 * CSV formula guard and the quoting and appends the separator. exportTableText builds the whole
 * text first, then writes it, and turns any failure into a warning box via warnCurrentException.
 */
#include "vormek/access/busmonitor/TelegramTableExport.h"

#include "core/ExceptionMessage.h"

#include <Poco/Exception.h>

#include <QAbstractItemModel>
#include <QFile>
#include <QTextStream>

namespace qcl {

namespace {

const QString CsvSeparator = QStringLiteral(";");
const QString TextSeparator = QStringLiteral("\t");

QString separatorFor(const QString& fileName)
{
    // contains rather than endsWith, and ".csv" is tested first, so "log.csv.txt" is written with
    // ";".
    if (fileName.contains(QLatin1String(".csv")))
        return CsvSeparator;
    if (fileName.contains(QLatin1String(".txt")))
        return TextSeparator;
    return QString();
}

QString field(QString text, const QString& separator)
{
    static const QString formulaStarts = QStringLiteral("=+-@");
    // The apostrophe is added before the quoting test, e.g. "=SUM" becomes "'=SUM;" and "a;b"
    // becomes "\"a;b\";".
    if (separator == CsvSeparator && !text.isEmpty() && formulaStarts.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    // The separator only counts when it is non-empty, so an export without separator quotes only
    // for quotes and line breaks.
    const bool quoted = (!separator.isEmpty() && text.contains(separator)) || text.contains(QLatin1Char('"')) ||
                        text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    if (quoted)
        text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    // Every field, the last too, ends with the separator, so each line has a trailing separator.
    return text + separator;
}

}  // namespace

QString tableText(const QAbstractItemModel& model, const QString& fileName)
{
    const QString separator = separatorFor(fileName);
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    QString text;
    for (int column = 0; column < columns; ++column)
        text += field(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), separator);
    text += QLatin1Char('\n');
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            text += field(model.index(row, column).data(Qt::DisplayRole).toString(), separator);
        text += QLatin1Char('\n');
    }
    return text;
}

bool exportTableText(QWidget* parent, const QAbstractItemModel& model, const QString& fileName)
{
    try {
        const QString text = tableText(model, fileName);
        QFile file(fileName);
        // Truncate replaces any earlier content of an existing file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Poco::CreateFileException(file.errorString().toStdString(), fileName.toStdString());
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        stream << text;
        // Flushed and closed before the check, so write errors show up in the stream status or in
        // the file error.
        stream.flush();
        file.close();
        if (stream.status() != QTextStream::Ok || file.error() != QFileDevice::NoError)
            throw Poco::WriteFileException(file.errorString().toStdString(), fileName.toStdString());
        return true;
    } catch (...) {
        warnCurrentException(parent);
        return false;
    }
}

}  // namespace qcl
