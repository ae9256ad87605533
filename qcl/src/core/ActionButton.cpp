/*
 * Keeps a QPushButton in step with a QAction. setAction first drops the connections to the
 * previous action, then copies the new action's state at once, follows its changed signal and
 * forwards the button's clicks to its trigger. updateButtonStatusFromAction is the single place
 * that copies the text, shortcut, tips, enabled state and visibility, and setDisplayShortcut
 * reruns it.
 */
#include "core/ActionButton.h"

#include <QAction>

namespace qcl {

ActionButton::ActionButton(QWidget* parent) : QPushButton(parent)
{
}

ActionButton::~ActionButton()
{
    // This disconnects while the pointer is still set, because disconnectAction does nothing once
    // it is null.
    disconnectAction();
    _action = nullptr;
}

void ActionButton::setAction(QAction* action)
{
    disconnectAction();
    _action = action;
    updateButtonStatusFromAction();
    if (_action) {
        connect(_action, &QAction::changed, this, &ActionButton::updateButtonStatusFromAction);
        connect(this, &QPushButton::clicked, _action, &QAction::trigger);
    }
}

void ActionButton::setDisplayShortcut(bool display)
{
    _displayShortcut = display;
    updateButtonStatusFromAction();
}

void ActionButton::updateButtonStatusFromAction()
{
    if (!_action)
        return;
    QString text = _action->text();
    if (_displayShortcut)
        text += QStringLiteral(" [") + _action->shortcut().toString(QKeySequence::PortableText) + QStringLiteral("]");
    setText(text);
    setStatusTip(_action->statusTip());
    setToolTip(_action->toolTip());
    setEnabled(_action->isEnabled());
    setVisible(_action->isVisible());
}

void ActionButton::disconnectAction()
{
    if (!_action)
        return;
    disconnect(_action, &QAction::changed, this, &ActionButton::updateButtonStatusFromAction);
    disconnect(this, &QPushButton::clicked, _action, &QAction::trigger);
}

}  // namespace qcl
