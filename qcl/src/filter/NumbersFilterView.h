// NumbersFilterView: the detail editor of a kind whose values are free small numbers (0 to 255,
// entered in decimal or hexadecimal): the object-server start item (KivoStartItemFilterView, key
// start_item), number of items (KivoNumberOfItemsFilterView, number_of_items) and the capture
// interface (InterfaceFilterView, port.id). The user adds and removes values; a loaded list keeps its
// values, duplicates and values above 255 included. GUI thread only.
#pragma once

#include "filter/ListFilterView.h"
#include "filter/ValueListModel.h"
#include "filter/ValueListPanel.h"

namespace qcl {

class SpinBox;

// The values as Hex ("0x{:02X}") and Dec of their low 16 bits; not editable.
class NumbersFilterViewModel : public ValueListModel<unsigned int>
{
    Q_OBJECT

public:
    using ValueListModel::ValueListModel;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

class NumbersFilterView : public ListFilterView
{
    Q_OBJECT

public:
    explicit NumbersFilterView(QWidget* parent = nullptr);

    void setExpression(const std::string& expression) override;
    std::string expression() const override;

    const ValueListPanel& panel() const { return _panel; }
    NumbersFilterViewModel* model() const { return _model; }
    SpinBox* spinBox() const { return _spinBox; }

public slots:
    void onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void on_radioHex_toggled(bool checked);
    void on_buttonAdd_clicked();
    void on_buttonRemove_clicked();

private:
    NumbersFilterViewModel* _model;
    ValueListPanel _panel;
    SpinBox* _spinBox;
};

class KivoStartItemFilterView : public NumbersFilterView
{
    Q_OBJECT

public:
    explicit KivoStartItemFilterView(QWidget* parent = nullptr);
};

class KivoNumberOfItemsFilterView : public NumbersFilterView
{
    Q_OBJECT

public:
    explicit KivoNumberOfItemsFilterView(QWidget* parent = nullptr);
};

class InterfaceFilterView : public NumbersFilterView
{
    Q_OBJECT

public:
    explicit InterfaceFilterView(QWidget* parent = nullptr);
};

}  // namespace qcl
