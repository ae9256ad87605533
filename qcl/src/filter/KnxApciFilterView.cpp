/*
 * Lists the KNX application services as checkable rows with their APCI values, taken from the APDU
 * type table and leaving out the variants in HiddenApdus. The check-list base class turns the
 * checked values into the list filter through makeApciListFilter.
 */
#include "filter/KnxApciFilterView.h"

#include "describe/ApduTypes.h"

#include <fmt/format.h>

#include <QTableWidget>

#include <map>
#include <set>

namespace qcl {

namespace {

// Entries of the APDU list that the filter does not offer: forms of other services.
const std::set<std::string> HiddenApdus = {
    "APCILong",           "APCIShort",           "DomainAddressResponsePl", "DomainAddressSerialNumberResponsePl",
    "DomainAddressWritePl", "DomainAddressSerialNumberWritePl", "GroupValueResponseShort", "GroupValueWriteShort",
    "RestartType1",       "RestartType1Response", "FileStreamInfoReport",
};

}  // namespace

std::string apduDisplayName(const std::string& name)
{
    // Only the medium-specific domain-address names and RestartType0 are renamed. Any name not in
    // this map is returned unchanged.
    static const std::map<std::string, std::string> renames = {
        {"DomainAddressResponseRf", "DomainAddressResponse"},
        {"DomainAddressSerialNumberResponseRf", "DomainAddressSerialNumberResponse"},
        {"DomainAddressWriteRf", "DomainAddressWrite"},
        {"DomainAddressSerialNumberWriteRf", "DomainAddressSerialNumberWrite"},
        {"RestartType0", "Restart"},
    };
    const auto found = renames.find(name);
    return found == renames.end() ? name : found->second;
}

KnxApciFilterView::KnxApciFilterView(QWidget* parent) : CheckListFilterView(parent, "KnxApciFilterView")
{
    resize(400, 296);
    // The user can re-sort the rows, so the table order may differ from the order of the APDU
    // table.
    enableUserSorting();
    setFilterFactory(&makeApciListFilter);
}

void KnxApciFilterView::fillTable()
{
    QTableWidget* table = tableWidget();
    // clear() also drops the header labels, so they are set again after it.
    table->clear();
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({formText("Name"), formText("Value")});
    table->setRowCount(0);
    for (const auto& [name, apci] : vormek::frame::knx::getApduTypes()) {
        if (HiddenApdus.count(name) != 0)
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        // The check item carries the APCI as its value, and that value, not the display name, is
        // what ends up in the expression.
        table->setItem(row, 0, makeCheckItem(QString::fromStdString(apduDisplayName(name)), static_cast<int>(apci)));
        // An APCI of 128, for example, shows as "0x0080".
        table->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(fmt::format("0x{:04X}", apci))));
    }
    table->setColumnWidth(0, 250);
}

}  // namespace qcl
