// KnxApciFilterView: the detail editor of application-service filters: the KNX application services
// (the APDU name list less its short, long and medium-specific variants) as checkable rows with
// their APCI, sortable by the user, giving "apdu.apci in [...]" or "not_in [...]". Rows that share
// an APCI are checked together when an expression is loaded. GUI thread only.
#pragma once

#include "filter/CheckListFilterView.h"

#include <string>

namespace qcl {

// The name a service is shown under: the domain-address services without their medium suffix,
// "RestartType0" as "Restart"; every other name unchanged.
std::string apduDisplayName(const std::string& name);

class KnxApciFilterView : public CheckListFilterView
{
    Q_OBJECT

public:
    explicit KnxApciFilterView(QWidget* parent = nullptr);

protected:
    void fillTable() override;
};

}  // namespace qcl
