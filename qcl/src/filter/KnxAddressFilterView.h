// KnxAddressFilterView: the detail editor of source-address (KnxSourceAddressFilterView) and
// destination-address (KnxDestinationAddressFilterView) filters: a list of 16-bit KNX addresses,
// editable in place in hexadecimal, individual (area.line.device) or group (main/middle/sub)
// notation (AddressesModel), a small address editor for new entries, the match choice, and for the
// destination the address type (individual or group), which becomes a second condition of the
// expression. GUI thread only.
#pragma once

#include "filter/ListFilterView.h"
#include "filter/ValueListModel.h"
#include "filter/ValueListPanel.h"

#include <cstdint>

class QGroupBox;
class QRadioButton;

namespace qcl {

class KnxAddressSmallWidget;

// The addresses as "0x{:04X}", individual and group texts; every cell editable. A text that does not
// read as an address (or a hexadecimal one above 0xFFFF) keeps the old address and shows a warning.
class AddressesModel : public ValueListModel<std::uint16_t>
{
    Q_OBJECT

public:
    enum Column { ColumnHex = 0, ColumnIndividual, ColumnGroup };

    using ValueListModel::ValueListModel;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

class KnxAddressFilterView : public ListFilterView
{
    Q_OBJECT

public:
    explicit KnxAddressFilterView(QWidget* parent = nullptr);

    void setAddresses(const std::vector<std::uint16_t>& addresses);

    const ValueListPanel& panel() const { return _panel; }
    AddressesModel* model() const { return _model; }
    KnxAddressSmallWidget* addressWidget() const { return _addressWidget; }
    QGroupBox* groupBoxAddressType() const { return _groupBoxAddressType; }
    QRadioButton* radioIndividual() const { return _radioIndividual; }
    QRadioButton* radioGroup() const { return _radioGroup; }

public slots:
    void onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void on_radioHex_toggled(bool checked);
    void on_radioIndividual_toggled(bool checked);
    void on_buttonAdd_clicked();
    void on_buttonRemove_clicked();

protected:
    // The list values of a list comparison, cut to 16 bits.
    void showList(const InListFilterInt& list);
    FilterValueList listValues() const;

private:
    AddressesModel* _model;
    ValueListPanel _panel;
    KnxAddressSmallWidget* _addressWidget;
    QGroupBox* _groupBoxAddressType;
    QRadioButton* _radioIndividual;
    QRadioButton* _radioGroup;
};

// "source in [...]": no address type.
class KnxSourceAddressFilterView : public KnxAddressFilterView
{
    Q_OBJECT

public:
    explicit KnxSourceAddressFilterView(QWidget* parent = nullptr);

    void setExpression(const std::string& expression) override;
    std::string expression() const override;
};

// "destination in [...] and control_field_2.destination_address_type == <type>".
class KnxDestinationAddressFilterView : public KnxAddressFilterView
{
    Q_OBJECT

public:
    explicit KnxDestinationAddressFilterView(QWidget* parent = nullptr);

    void setExpression(const std::string& expression) override;
    std::string expression() const override;
};

}  // namespace qcl
