// A push button that mirrors a QAction: text (optionally with the shortcut in brackets), tips,
// enabled state and visibility follow the action, and a click triggers it. The action is held by
// plain pointer and must outlive the button or be replaced first. GUI thread only.
#pragma once

#include <QPushButton>

class QAction;

namespace qcl {

class ActionButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool displayShortcut READ displayShortcut WRITE setDisplayShortcut)

public:
    explicit ActionButton(QWidget* parent = nullptr);
    ~ActionButton() override;

    void setAction(QAction* action);
    QAction* action() const { return _action; }
    bool displayShortcut() const { return _displayShortcut; }
    void setDisplayShortcut(bool display);

public slots:
    void updateButtonStatusFromAction();

private:
    void disconnectAction();

    QAction* _action = nullptr;
    bool _displayShortcut = false;
};

}  // namespace qcl
