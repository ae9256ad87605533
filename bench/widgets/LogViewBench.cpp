// The log view's "Copy all" of a large log: 100,000 rows of 10 columns onto the clipboard, progress
// dialog included. Target: 500 ms in a Release build.
#include "core/LogView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Cells prepared beforehand, as a log model keeps its rows' texts.
class LogModel : public QAbstractTableModel
{
public:
    LogModel(int rows, int columns) : _rows(rows), _columns(columns)
    {
        // All rows × columns texts are built before timing, row by row: 100,000 × 10 makes one
        // million strings, so data() only indexes.
        _cells.reserve(static_cast<std::size_t>(rows) * columns);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column)
                _cells.push_back(QStringLiteral("%1 cell %2").arg(row).arg(column));
        }
    }

    // A flat table: any valid parent has no rows or columns.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : _rows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : _columns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        // Row-major lookup: row 3, column 2 of a 10-column model reads cell 3 * 10 + 2 = 32.
        return _cells[static_cast<std::size_t>(index.row()) * _columns + index.column()];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal display-role headers are given; vertical ones and other roles return an
        // empty QVariant.
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return QVariant();
        return QStringLiteral("Column %1").arg(section);
    }

private:
    int _rows;
    int _columns;
    std::vector<QString> _cells;
};

void BM_LogViewCopyAll(benchmark::State& state)
{
    LogModel model(static_cast<int>(state.range(0)), 10);
    // The model is declared first, so it is destroyed after the view that holds a pointer to it.
    qcl::LogView view;
    view.setModel(&model);
    for (auto _ : state)
        view.copyAll();
    // Checked after the loop, so it is untimed and only proves the last copy put text on the
    // clipboard.
    if (QApplication::clipboard()->text().isEmpty())
        state.SkipWithError("nothing was copied");
    // Items are rows, so the rate reads as rows copied per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LogViewCopyAll)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
