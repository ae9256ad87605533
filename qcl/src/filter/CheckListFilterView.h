// CheckListFilterView: a detail editor that offers a fixed set of values as checkable table rows
// (the code in the user role of each row's first cell) under the match choice. Loading checks the
// rows whose value the expression lists; the expression lists the checked rows' values from top to
// bottom in the table's current order. Subclasses fill the table: codes with names (EnumFilterView),
// application services (KnxApciFilterView), hop counts (KnxHopCountFilterView). GUI thread only.
#pragma once

#include "filter/ListFilterView.h"

class QTableWidget;
class QTableWidgetItem;

namespace qcl {

class CheckListFilterView : public ListFilterView
{
    Q_OBJECT

public:
    CheckListFilterView(QWidget* parent, const char* formName);

    void setExpression(const std::string& expression) override;
    std::string expression() const override;

    QTableWidget* tableWidget() const { return _table; }

public slots:
    void on_tableWidget_cellChanged(int row, int columm);

protected:
    // Rebuilds the table, every row unchecked.
    virtual void fillTable() = 0;
    // A click on a header sorts the rows by that column; until then they stay in the order filled.
    void enableUserSorting();
    // A checkable, unchecked first cell carrying the value.
    static QTableWidgetItem* makeCheckItem(const QString& text, const QVariant& value);

private:
    QTableWidget* _table;
};

}  // namespace qcl
