// DetailFilterView: the area below the filter list that hosts the detail editor of the selected row.
// It makes the editor for the row's kind (createDetailView), loads the row's expression into it and
// writes the editor's expression back into the row's Expression column each time the editor reports
// a change; an editor is built afresh for every row, and connected only after loading, so loading
// never writes a row. The built-in filters are shown read-only in the custom editor. The filter view
// is its only user. GUI thread only.
#pragma once

#include <QWidget>

#include <cstdint>

class QHBoxLayout;

namespace vormek::utility {
class PropertyCollection;
}

namespace qcl {

class AbstractDetailFilterView;
class FilterModel;

class DetailFilterView : public QWidget
{
    Q_OBJECT

public:
    explicit DetailFilterView(QWidget* parent = nullptr);

    void setFilterModel(FilterModel* model);
    // Shows the editor of the row, none for a negative row. A row past the end throws out_of_range.
    void setFilterRow(int row);
    void setTelegramProperties(vormek::utility::PropertyCollection& properties);

    AbstractDetailFilterView* editor() const { return _editor; }
    int filterRow() const { return _row; }

    // The editor of a filter kind (the custom editor for kinds without one of their own), never null.
    static AbstractDetailFilterView* createDetailView(QWidget* parent, std::int32_t type);

public slots:
    void saveFilterExpression();

private:
    QHBoxLayout* _layout;
    AbstractDetailFilterView* _editor = nullptr;
    FilterModel* _model = nullptr;
    int _row = -1;
};

}  // namespace qcl
