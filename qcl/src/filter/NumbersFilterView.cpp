/*
 * Implements the number-list editor. The model shows each value in hex and in decimal. The
 * constructor lays out a ValueListPanel with a 0 to 255 spin box in its group. The three
 * subclasses differ only in the filter maker they set. Loading parses the expression and replaces
 * the model's list, and expression() converts the model's values back and lets the maker build the
 * text. Every model change is forwarded as modified(), so loading reports a change too.
 */
#include "filter/NumbersFilterView.h"

#include "core/SpinBox.h"
#include "filter/Filter.h"

#include <fmt/format.h>

#include <QGroupBox>
#include <QItemSelectionModel>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qcl {

int NumbersFilterViewModel::columnCount(const QModelIndex& parent) const
{
    // Only the root has rows; a row's index has no children.
    return parent.isValid() ? 0 : 2;
}

QVariant NumbersFilterViewModel::data(const QModelIndex& index, int role) const
{
    const unsigned int* value = valueAt(index);
    if (!value || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    // Only the low 16 bits are shown: 0x12345 displays as 0x2345 and 9029.
    const unsigned int shown = *value & 0xFFFFu;
    if (index.column() == 0)
        return QString::fromStdString(fmt::format("0x{:02X}", shown));
    if (index.column() == 1)
        return shown;
    return QVariant();
}

QVariant NumbersFilterViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && (section == 0 || section == 1))
        return section == 0 ? tr("Hex") : tr("Dec");
    return QAbstractTableModel::headerData(section, orientation, role);
}

NumbersFilterView::NumbersFilterView(QWidget* parent)
    : ListFilterView(parent, "NumbersFilterView", "verticalLayout_3"),
      _model(new NumbersFilterViewModel(this)),
      _panel(ValueListPanel::build(this, formLayout(), _model, "NumbersFilterView", "New value ...", false)),
      _spinBox(new SpinBox(_panel.groupBox))
{
    resize(400, 300);
    _panel.view->setObjectName(QStringLiteral("valuesView"));
    _panel.view->setColumnWidth(0, 80);
    _panel.view->setColumnWidth(1, 80);
    _spinBox->setObjectName(QStringLiteral("spinBox"));
    // Mode 0 is the one used while Hex is unchecked, which matches the Dec radio that the panel
    // checks at the start.
    _spinBox->setRange(0, 255);
    _spinBox->setHexMode(0);
    _panel.finish(_spinBox);
    // Remove follows whether the view has a current row; with none, it is disabled.
    connect(_panel.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &NumbersFilterView::onCurrentRowChanged);
    // Forwarding the model's signal makes each add, remove and load report a change to the form's
    // owner.
    connect(_model, &ValueListModelBase::modified, this, &AbstractDetailFilterView::modified);
    connect(_panel.buttonAdd, &QToolButton::clicked, this, &NumbersFilterView::on_buttonAdd_clicked);
    connect(_panel.buttonRemove, &QToolButton::clicked, this, &NumbersFilterView::on_buttonRemove_clicked);
    connect(_panel.radioHex, &QRadioButton::toggled, this, &NumbersFilterView::on_radioHex_toggled);
}

void NumbersFilterView::setExpression(const std::string& expression)
{
    // An unparsable expression, or one that is not a list comparison, leaves the view as it was.
    const auto list = parseListExpression(expression);
    if (!list)
        return;
    showListOperator(*list);
    std::vector<unsigned int> values;
    // Negative values become large unsigned ones: -1 becomes 4294967295 and is shown by its low 16
    // bits as 0xFFFF and 65535.
    for (std::int32_t value : list->getValues())
        values.push_back(static_cast<unsigned int>(value));
    _model->setValues(values);
}

std::string NumbersFilterView::expression() const
{
    FilterValueList values;
    // The reverse cast, so a loaded value comes back unchanged in the expression.
    for (unsigned int value : _model->values())
        values.push_back(static_cast<std::int32_t>(value));
    return listExpression(values);
}

void NumbersFilterView::onCurrentRowChanged(const QModelIndex& current, const QModelIndex&)
{
    _panel.buttonRemove->setEnabled(current.isValid());
}

void NumbersFilterView::on_radioHex_toggled(bool checked)
{
    _spinBox->setHexMode(checked ? 1 : 0);
}

void NumbersFilterView::on_buttonAdd_clicked()
{
    // The button never adds a duplicate, though a loaded list may hold some.
    const auto value = static_cast<unsigned int>(_spinBox->value());
    if (!_model->contains(value))
        _model->append(value);
}

void NumbersFilterView::on_buttonRemove_clicked()
{
    // Afterwards Remove stays enabled only while a row is still current.
    _panel.removeCurrent(_model);
}

KivoStartItemFilterView::KivoStartItemFilterView(QWidget* parent) : NumbersFilterView(parent)
{
    // Each subclass only chooses which filter kind the list builds.
    setFilterFactory(&makeKivoStartItemListFilter);
}

KivoNumberOfItemsFilterView::KivoNumberOfItemsFilterView(QWidget* parent) : NumbersFilterView(parent)
{
    setFilterFactory(&makeKivoNumberOfItemsListFilter);
}

InterfaceFilterView::InterfaceFilterView(QWidget* parent) : NumbersFilterView(parent)
{
    setFilterFactory(&makeInterfaceListFilter);
}

}  // namespace qcl
