// CommandProgressDialog: the progress dialog of the main window's device commands, range 0 to 100,
// without a cancel button. A module procedure is not stopped half way (a write could leave the
// module with part of its items, an FDSK written and not locked), so Escape and closing the dialog
// do nothing: it stays up until the command has ended and the window hides it.
//
// While it lives it keeps the user's input (mouse, keys, shortcuts, wheel, touch, drops) off every
// window of the program but itself and the modal boxes a command asks with, as a modal dialog
// would. It is not modal itself: Qt drops the window system's close of a window under a modal
// dialog without a word, and the main window is to hear a close meanwhile (it stays open and says
// so through sayWindowStaysOpen). While it is up the window refuses every other command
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
    // Adds to the label that the window stays open until the command has ended, and shows the
    // dialog in front.
    void sayWindowStaysOpen();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Keeps the user's input off the other windows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString _label;
};

}  // namespace talvo
