/*
 * Shared check-list editor: a table added to the layout that ListFilterView provides, whose cell
 * edits report modified(). setExpression rebuilds the table through the subclass's fillTable and
 * then checks the rows whose values the parsed list names. expression collects the checked values,
 * top to bottom in the table's current order, and hands them to listExpression.
 */
#include "filter/CheckListFilterView.h"

#include "filter/Filter.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qcl {

CheckListFilterView::CheckListFilterView(QWidget* parent, const char* formName)
    : ListFilterView(parent, formName, "verticalLayout"), _table(new QTableWidget(this))
{
    resize(400, 300);
    _table->setObjectName(QStringLiteral("tableWidget"));
    _table->horizontalHeader()->setHighlightSections(false);
    _table->horizontalHeader()->setStretchLastSection(true);
    _table->verticalHeader()->setVisible(false);
    _table->verticalHeader()->setDefaultSectionSize(20);
    _table->verticalHeader()->setMinimumSectionSize(20);
    formLayout()->addWidget(_table);
    // Every cell set by fillTable and every check state set by setExpression also fires
    // cellChanged, so loading emits modified(); DetailFilterView connects to modified() only after
    // loading.
    connect(_table, &QTableWidget::cellChanged, this, &CheckListFilterView::on_tableWidget_cellChanged);
}

void CheckListFilterView::on_tableWidget_cellChanged(int, int)
{
    emit modified();
}

void CheckListFilterView::enableUserSorting()
{
    // Not the view's own sorting: that sorts the rows at once and again while cells are set.
    QHeaderView* header = _table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 marks no column, so the rows keep their fill order until the user clicks a
    // header.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, _table,
            [table = _table](int section, Qt::SortOrder order) { table->sortItems(section, order); });
}

QTableWidgetItem* CheckListFilterView::makeCheckItem(const QString& text, const QVariant& value)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // expression reads this value back with toUInt and setExpression with toInt, so it must hold a
    // number.
    item->setData(Qt::UserRole, value);
    return item;
}

void CheckListFilterView::setExpression(const std::string& expression)
{
    // Refilling first means that text which does not parse as a list leaves every row unchecked
    // and the match operator as it was.
    fillTable();
    const auto list = parseListExpression(expression);
    if (!list)
        return;
    showListOperator(*list);
    const std::vector<std::int32_t>& values = list->getValues();
    for (int row = 0; row < _table->rowCount(); ++row) {
        QTableWidgetItem* item = _table->item(row, 0);
        // A row is checked when its stored value appears anywhere in the list; listed values that
        // have no row are dropped and never come back out of expression.
        const bool listed = std::find(values.begin(), values.end(), item->data(Qt::UserRole).toInt()) != values.end();
        item->setCheckState(listed ? Qt::Checked : Qt::Unchecked);
    }
}

std::string CheckListFilterView::expression() const
{
    FilterValueList values;
    for (int row = 0; row < _table->rowCount(); ++row) {
        const QTableWidgetItem* item = _table->item(row, 0);
        // Rows without a first cell are skipped rather than dereferenced.
        if (item && item->checkState() == Qt::Checked)
            values.push_back(static_cast<std::int32_t>(item->data(Qt::UserRole).toUInt()));
    }
    return listExpression(values);
}

}  // namespace qcl
