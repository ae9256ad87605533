#include "app/CommandProgressDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWindow>

namespace talvo {

namespace {

// What a user does with a window's content.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

}  // namespace

CommandProgressDialog::CommandProgressDialog(const QString& label, QWidget* parent)
    : QProgressDialog(label, QString(), 0, 100, parent)
    , _label(label)
{
    setWindowModality(Qt::NonModal);
    setMinimumDuration(0);
    qApp->installEventFilter(this);
}

void CommandProgressDialog::reject()
{
}

void CommandProgressDialog::sayWindowStaysOpen()
{
    setLabelText(_label + "\n" + tr("The window stays open until this has ended."));
    raise();
    activateWindow();
}

void CommandProgressDialog::closeEvent(QCloseEvent* event)
{
    // Not QProgressDialog's own, which takes a close for a cancel and hides the dialog.
    event->ignore();
}

bool CommandProgressDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type()))
        return false;
    // Input reaches a window through its QWindow first, then its widgets.
    bool own = false;
    if (auto* window = qobject_cast<QWindow*>(watched))
        own = window == windowHandle() || window->modality() != Qt::NonModal;
    else if (auto* widget = qobject_cast<QWidget*>(watched))
        own = widget->window() == this || widget->window()->isModal();
    else
        return false;
    if (own)
        return false;
    // An accepted override keeps a shortcut from firing; the key itself is then held off too.
    event->accept();
    return true;
}

}  // namespace talvo
