// The progress of a long pass over a table's rows, in about 100 steps: the progress dialog is
// updated, and asked whether the user cancelled, only at every step-th row. Used by the log view's
// copies and the bus monitor's printing. GUI thread only.
#pragma once

#include <QProgressDialog>

namespace qcl {

// 1 for up to 100 rows, else count / 100.
inline int progressStep(int count)
{
    return count <= 100 ? 1 : count / 100;
}

// Shows the progress after the row at position and tells whether the user cancelled.
inline bool cancelledAt(QProgressDialog& progress, int position, int step)
{
    if (position % step != 0)
        return false;
    progress.setValue(position / step);
    return progress.wasCanceled();
}

}  // namespace qcl
