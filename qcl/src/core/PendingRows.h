// What the log view (LogView.h) asks of its model while it keeps the newest row in view: whether rows
// are still queued for insertion, so that a burst ends with one more scroll. The bus-monitor model
// implements it; a model without it counts as having no rows waiting. Called on the GUI thread; an
// implementation guards its queue itself.
#pragma once

namespace qcl {

class PendingRows
{
public:
    virtual ~PendingRows() = default;

    virtual bool hasPendingTelegrams() const = 0;
};

}  // namespace qcl
