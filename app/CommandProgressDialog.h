// CommandProgressDialog: the progress dialog of the main window's device commands, modal to the
// window, range 0 to 100, without a cancel button. A module procedure is not stopped half way (a
// write could leave the module with part of its items, an FDSK written and not locked), so Escape
// and closing the dialog do nothing: it stays up, and the window stays blocked, until the command
// has ended and the window hides it. While it is up the window refuses every other command
// (MainWindow::runDeviceCommand). GUI thread only.
#pragma once

#include <QProgressDialog>

namespace talvo {

class CommandProgressDialog : public QProgressDialog
{
public:
    CommandProgressDialog(const QString& label, QWidget* parent);

    // Escape.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace talvo
