// EnumFilterView: the detail editor of a kind whose values are a fixed set of named codes, shown as
// checkable rows (name, code) in code order, sortable by the user. KnxMessageCodeFilterView offers the
// 23 cEMI message codes (key message_code), KivoServiceFilterView the 28 object-server services (key
// sub_service). GUI thread only.
#pragma once

#include "filter/CheckListFilterView.h"

#include <map>
#include <string>

namespace qcl {

class EnumFilterView : public CheckListFilterView
{
    Q_OBJECT

public:
    explicit EnumFilterView(QWidget* parent = nullptr);

    // The codes with their names; the table shows them from the next load on.
    void setValues(const std::map<int, std::string>& values);
    void fillTable() override;

private:
    std::map<int, std::string> _values;
};

class KnxMessageCodeFilterView : public EnumFilterView
{
    Q_OBJECT

public:
    explicit KnxMessageCodeFilterView(QWidget* parent = nullptr);
};

class KivoServiceFilterView : public EnumFilterView
{
    Q_OBJECT

public:
    explicit KivoServiceFilterView(QWidget* parent = nullptr);
};

}  // namespace qcl
