/*
 * Offers the hop counts 0 to 7 as checkable rows without a header, turned into a list filter on
 * "control_field_2.hop_count" through the check-list base class.
 */
#include "filter/KnxHopCountFilterView.h"

#include <QHeaderView>
#include <QTableWidget>

namespace qcl {

namespace {

const std::string HopCountKey = "control_field_2.hop_count";
// Eight rows, for the counts 0 to 7 that a 3-bit hop count can take.
constexpr int HopCounts = 8;

}  // namespace

KnxHopCountFilterView::KnxHopCountFilterView(QWidget* parent) : CheckListFilterView(parent, "KnxHopCountFilterView")
{
    tableWidget()->horizontalHeader()->setVisible(false);
    setFilterFactory([](const FilterValueList& values, bool match) { return makeListFilter(HopCountKey, values, match); });
}

void KnxHopCountFilterView::fillTable()
{
    QTableWidget* table = tableWidget();
    table->clear();
    table->setColumnCount(1);
    table->setRowCount(HopCounts);
    for (unsigned int count = 0; count < HopCounts; ++count)
        table->setItem(static_cast<int>(count), 0, makeCheckItem(QString::number(count), count));
    table->resizeColumnToContents(0);
}

}  // namespace qcl
