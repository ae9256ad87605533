// KnxHopCountFilterView: the detail editor of hop-count filters: the hop counts 0 to 7 as checkable
// rows, giving "control_field_2.hop_count in [...]" or "not_in [...]". GUI thread only.
#pragma once

#include "filter/CheckListFilterView.h"

namespace qcl {

class KnxHopCountFilterView : public CheckListFilterView
{
    Q_OBJECT

public:
    explicit KnxHopCountFilterView(QWidget* parent = nullptr);

protected:
    void fillTable() override;
};

}  // namespace qcl
