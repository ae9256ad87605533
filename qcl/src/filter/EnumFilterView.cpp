/*
 * Code-and-name check lists. EnumFilterView fills its table from a map of codes to names, one row
 * per code in ascending order, with a hex column beside the name. Each subclass gathers its codes
 * and names in its constructor, then passes them to setValues. The table picks up the values on
 * the next setExpression, which calls fillTable.
 */
#include "filter/EnumFilterView.h"

#include "describe/KivoDecoding.h"
#include "describe/MessageCodes.h"

#include <fmt/format.h>

#include <QHeaderView>
#include <QTableWidget>

namespace qcl {

namespace {

// The cEMI message codes a message-code filter offers.
const unsigned int MessageCodes[] = {0x2B, 0x11, 0x2E, 0x29, 0x10, 0x2F, 0x2D, 0xA6, 0xAC, 0xAB, 0xA7, 0xA8,
                                     0xA9, 0xFC, 0xFB, 0xF6, 0xF5, 0xF7, 0xF8, 0xFA, 0xF9, 0xF1, 0xF0};

}  // namespace

EnumFilterView::EnumFilterView(QWidget* parent) : CheckListFilterView(parent, "EnumFilterView")
{
    // Users can sort by name or value, but the rows start in ascending code order.
    enableUserSorting();
}

void EnumFilterView::setValues(const std::map<int, std::string>& values)
{
    _values = values;
}

void EnumFilterView::fillTable()
{
    QTableWidget* table = tableWidget();
    // clear also drops the header labels, so they are set again below.
    table->clear();
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({formText("Name"), formText("Value")});
    // std::map iterates in ascending key order, so row n holds the n-th smallest code.
    table->setRowCount(static_cast<int>(_values.size()));
    int row = 0;
    for (const auto& [code, name] : _values) {
        // The code is stored unsigned in the first cell's user role, which expression reads back
        // with toUInt.
        table->setItem(row, 0, makeCheckItem(QString::fromStdString(name), static_cast<unsigned int>(code)));
        // Two upper-case hex digits at least: code 5 becomes "0x05", code 171 becomes "0xAB".
        table->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(fmt::format("0x{:02X}", code))));
        ++row;
    }
    table->resizeColumnsToContents();
}

KnxMessageCodeFilterView::KnxMessageCodeFilterView(QWidget* parent) : EnumFilterView(parent)
{
    setFilterFactory(&makeMessageCodeListFilter);
    std::map<int, std::string> values;
    // Map keys are unique, so a code listed twice would give a single row.
    for (unsigned int code : MessageCodes)
        values[static_cast<int>(code)] = vormek::knx::cemi::getMessageCodeName(code);
    setValues(values);
}

KivoServiceFilterView::KivoServiceFilterView(QWidget* parent) : EnumFilterView(parent)
{
    setFilterFactory(&makeKivoServiceListFilter);
    std::map<int, std::string> values;
    // Service codes arrive as unsigned char and are widened to int keys, so they stay in the range
    // 0 to 255.
    for (unsigned char code : vormek::frame::kivo::getServiceCodes())
        values[code] = vormek::frame::kivo::getServiceName(code);
    setValues(values);
}

}  // namespace qcl
