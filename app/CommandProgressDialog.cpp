#include "app/CommandProgressDialog.h"

#include <QCloseEvent>

namespace talvo {

CommandProgressDialog::CommandProgressDialog(const QString& label, QWidget* parent)
    : QProgressDialog(label, QString(), 0, 100, parent)
{
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(0);
}

void CommandProgressDialog::reject()
{
}

void CommandProgressDialog::closeEvent(QCloseEvent* event)
{
    // Not QProgressDialog's own, which takes a close for a cancel and hides the dialog.
    event->ignore();
}

}  // namespace talvo
