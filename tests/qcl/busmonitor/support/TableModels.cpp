/*
 * Builds QStandardItemModel tables for the telegram table's output tests, either from given texts
 * or from generated cell names.
 */
#include "TableModels.h"

namespace talvo::test {

std::unique_ptr<QStandardItemModel> tableModel(const QStringList& titles, const std::vector<QStringList>& rows)
{
    // The titles fix the column count, so a row with fewer texts gets empty cells from
    // QStringList::value, and extra texts are dropped.
    auto model = std::make_unique<QStandardItemModel>(static_cast<int>(rows.size()), titles.size());
    model->setHorizontalHeaderLabels(titles);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        for (int column = 0; column < titles.size(); ++column)
            model->setItem(row, column, new QStandardItem(rows[row].value(column)));
    return model;
}

std::unique_ptr<QStandardItemModel> numberedTableModel(int rows, int columns)
{
    QStringList titles;
    for (int column = 0; column < columns; ++column)
        titles << QStringLiteral("T%1").arg(column);
    std::vector<QStringList> cells(rows);
    // Cell names count from zero: with 2 rows and 3 columns, the last cell is "r1c2" under the
    // title "T2".
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            cells[row] << QStringLiteral("r%1c%2").arg(row).arg(column);
    return tableModel(titles, cells);
}

}  // namespace talvo::test
