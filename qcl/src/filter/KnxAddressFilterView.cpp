/*
 * Edits KNX address filters as a list of 16-bit addresses shown in three notations. AddressesModel
 * renders and parses each column. KnxAddressFilterView wires the shared list panel, a small
 * address editor and the address-type radios. The source and destination subclasses differ only in
 * how an expression is read back and how a filter is built: the destination form adds the chosen
 * address type, read when the filter is made. setExpression loads a parsed expression into the
 * list and radios, and expression writes the list back out.
 */
#include "filter/KnxAddressFilterView.h"

#include "core/ExceptionMessage.h"
#include "core/KnxAddressSmallWidget.h"
#include "filter/Filter.h"
#include "filter/FilterExpression.h"
#include "knx/AddressText.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <fmt/format.h>

#include <QGroupBox>
#include <QItemSelectionModel>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qcl {

namespace {

const char* const FormName = "KnxAddressFilterView";

// A hexadecimal address; texts above 0xFFFF are refused like the other notations refuse theirs.
std::uint16_t parseHexAddress(const std::string& text)
{
    // Poco's parseHex throws on text that is not hexadecimal, so both bad syntax and the range
    // check below reach the same catch in setData.
    const unsigned int value = Poco::NumberParser::parseHex(text);
    // For example, "1FFFF" parses to 131071, which is above 65535, so it is refused rather than
    // cut to 0xFFFF.
    if (value > 0xFFFFu)
        throw Poco::Exception("Invalid Address Bytes");
    return static_cast<std::uint16_t>(value);
}

}  // namespace

int AddressesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant AddressesModel::data(const QModelIndex& index, int role) const
{
    // A null pointer means the index is outside the list; only display and edit roles get text.
    const std::uint16_t* address = valueAt(index);
    if (!address || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    switch (index.column()) {
    // Every column shows the same stored value, so address 4660 shows as "0x1234" here and in the
    // other notations through the KNX formatters.
    case ColumnHex: return QString::fromStdString(fmt::format("0x{:04X}", *address));
    case ColumnIndividual: return QString::fromStdString(vormek::knx::formatIndividualAddress(*address));
    case ColumnGroup: return QString::fromStdString(vormek::knx::formatGroupAddress(*address));
    default: return QVariant();
    }
}

bool AddressesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only edits of rows that exist are taken; any other role is left to no handler and reports
    // failure.
    if (role != Qt::EditRole || !valueAt(index))
        return false;
    const std::string text = value.toString().toStdString();
    try {
        std::uint16_t address = 0;
        switch (index.column()) {
        case ColumnHex: address = parseHexAddress(text); break;
        case ColumnIndividual: address = vormek::knx::parseIndividualAddress(text); break;
        case ColumnGroup: address = vormek::knx::parseGroupAddress(text); break;
        default: return false;
        }
        // The value is replaced only after the column's parser succeeded. A failed parse leaves
        // the old address and shows a warning instead.
        replaceValue(index.row(), address);
        return true;
    } catch (...) {
        warnCurrentException(nullptr);
        return false;
    }
}

Qt::ItemFlags AddressesModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags result = QAbstractTableModel::flags(index);
    // Every valid cell is editable, whatever its column, because each notation has its own parser.
    return index.isValid() ? result | Qt::ItemIsEditable : result;
}

QVariant AddressesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case ColumnHex: return tr("Hex");
        case ColumnIndividual: return tr("Dec (Individual)");
        case ColumnGroup: return tr("Dec (Group)");
        default: break;
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// _model is declared before _panel, so the model exists when ValueListPanel::build receives it.
// The address editor is parented to the panel's group box.
KnxAddressFilterView::KnxAddressFilterView(QWidget* parent)
    : ListFilterView(parent, FormName, "verticalLayout_3"),
      _model(new AddressesModel(this)),
      _panel(ValueListPanel::build(this, formLayout(), _model, FormName, "New address ...", true)),
      _addressWidget(new KnxAddressSmallWidget(_panel.groupBox)),
      _groupBoxAddressType(new QGroupBox(formText("Address Type (AT)"), this)),
      _radioIndividual(new QRadioButton(formText("Individual"), _groupBoxAddressType)),
      _radioGroup(new QRadioButton(formText("Group"), _groupBoxAddressType))
{
    resize(400, 299);
    _panel.view->setObjectName(QStringLiteral("addressesView"));
    _panel.view->setColumnWidth(AddressesModel::ColumnHex, 80);
    _panel.view->setColumnWidth(AddressesModel::ColumnIndividual, 120);
    _panel.view->setColumnWidth(AddressesModel::ColumnGroup, 100);
    _addressWidget->setObjectName(QStringLiteral("addressWidget"));
    _addressWidget->setMinimumSize(90, 25);
    _groupBoxAddressType->setObjectName(QStringLiteral("groupBoxAddressType"));
    _radioIndividual->setObjectName(QStringLiteral("radioIndividual"));
    // This is checked before the toggled signal is connected, so on_radioIndividual_toggled does
    // not run now. The lines after the panel is finished set the matching initial state by hand.
    _radioIndividual->setChecked(true);
    _radioGroup->setObjectName(QStringLiteral("radioGroup"));
    auto* typeLayout = new QVBoxLayout(_groupBoxAddressType);
    typeLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    typeLayout->addWidget(_radioIndividual);
    typeLayout->addWidget(_radioGroup);
    _panel.sideLayout->addWidget(_groupBoxAddressType);
    _panel.finish(_addressWidget);

    // This state matches the checked radios: individual type (0), hex mode off, the individual
    // column shown and the group column hidden.
    _addressWidget->setAddress(1);
    _addressWidget->setHexMode(0);
    _addressWidget->setAddressType(0);
    _panel.view->showColumn(AddressesModel::ColumnIndividual);
    _panel.view->hideColumn(AddressesModel::ColumnGroup);

    connect(_panel.view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &KnxAddressFilterView::onCurrentRowChanged);
    // A change to the list counts as an edit of the filter, just like the radio changes.
    connect(_model, &ValueListModelBase::modified, this, &AbstractDetailFilterView::modified);
    connect(_panel.buttonAdd, &QToolButton::clicked, this, &KnxAddressFilterView::on_buttonAdd_clicked);
    connect(_panel.buttonRemove, &QToolButton::clicked, this, &KnxAddressFilterView::on_buttonRemove_clicked);
    connect(_panel.radioHex, &QRadioButton::toggled, this, &KnxAddressFilterView::on_radioHex_toggled);
    connect(_radioIndividual, &QRadioButton::toggled, this, &KnxAddressFilterView::on_radioIndividual_toggled);
}

void KnxAddressFilterView::setAddresses(const std::vector<std::uint16_t>& addresses)
{
    _model->setValues(addresses);
}

void KnxAddressFilterView::onCurrentRowChanged(const QModelIndex& current, const QModelIndex&)
{
    _panel.buttonRemove->setEnabled(current.isValid());
}

void KnxAddressFilterView::on_radioHex_toggled(bool checked)
{
    _addressWidget->setHexMode(checked ? 1 : 0);
    emit modified();
}

void KnxAddressFilterView::on_radioIndividual_toggled(bool checked)
{
    // Only the individual radio is connected. The two radios share a group box and are
    // auto-exclusive, so this slot fires on every switch between them. Type 0 is individual and 1
    // is group, and only the column of the active notation stays visible.
    _addressWidget->setAddressType(checked ? 0 : 1);
    _panel.view->setColumnHidden(AddressesModel::ColumnIndividual, !checked);
    _panel.view->setColumnHidden(AddressesModel::ColumnGroup, checked);
    emit modified();
}

void KnxAddressFilterView::on_buttonAdd_clicked()
{
    // The address comes from the small editor as it stands. Duplicates are not checked here.
    _model->append(_addressWidget->address());
}

void KnxAddressFilterView::on_buttonRemove_clicked()
{
    _panel.removeCurrent(_model);
}

void KnxAddressFilterView::showList(const InListFilterInt& list)
{
    // The operator part (in or not_in) is shown before the values.
    showListOperator(list);
    std::vector<std::uint16_t> addresses;
    for (std::int32_t value : list.getValues())
        addresses.push_back(static_cast<std::uint16_t>(value & 0xFFFF));
    setAddresses(addresses);
}

FilterValueList KnxAddressFilterView::listValues() const
{
    return FilterValueList(_model->values().begin(), _model->values().end());
}

KnxSourceAddressFilterView::KnxSourceAddressFilterView(QWidget* parent) : KnxAddressFilterView(parent)
{
    // Source filters have no address-type condition, so the box is hidden and the plain list
    // factory is used.
    groupBoxAddressType()->hide();
    setFilterFactory(&makeSourceListFilter);
}

void KnxSourceAddressFilterView::setExpression(const std::string& expression)
{
    // An expression that does not read as a list leaves the editor as it was.
    if (const auto list = parseListExpression(expression))
        showList(*list);
}

std::string KnxSourceAddressFilterView::expression() const
{
    return listExpression(listValues());
}

KnxDestinationAddressFilterView::KnxDestinationAddressFilterView(QWidget* parent) : KnxAddressFilterView(parent)
{
    // The lambda reads the address type when a filter is made, not at construction, so the radio
    // state at Apply time decides the second condition.
    setFilterFactory([this](const FilterValueList& values, bool match) {
        return makeDestinationListFilter(values, addressWidget()->addressType(), match);
    });
}

void KnxDestinationAddressFilterView::setExpression(const std::string& expression)
{
    // A parse error, or an expression that is not an And chain, leaves the editor unchanged.
    std::shared_ptr<FilterAnd> chain;
    try {
        chain = std::dynamic_pointer_cast<FilterAnd>(parseFilterExpression(expression));
    } catch (...) {
        return;
    }
    if (!chain || chain->filters().size() < 2)
        return;
    // The chain is read by position: the first child must be the address list and the second the
    // address-type comparison. Any other shape is ignored.
    auto child = chain->filters().begin();
    const auto list = std::dynamic_pointer_cast<InListFilterInt>(*child);
    const auto type = std::dynamic_pointer_cast<PropertyCollectionFilterInt>(*++child);
    if (!list || !type)
        return;
    showList(*list);
    // Checking a radio fires on_radioIndividual_toggled only when the state actually changes, so
    // modified is emitted below in every case.
    if (type->getValue() != 0)
        radioGroup()->setChecked(true);
    else
        radioIndividual()->setChecked(true);
    emit modified();
}

std::string KnxDestinationAddressFilterView::expression() const
{
    return listExpression(listValues());
}

}  // namespace qcl
