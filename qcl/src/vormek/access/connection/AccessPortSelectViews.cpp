/*
 * Shows a holder's actions in two widgets. The bar puts all of its holder's actions on a tool bar
 * and rebuilds it on each changed() of the holder, marking each port button with the dynamic
 * property "isOpen" read from the manager. The button puts the same actions in its menu and
 * forwards the holder's changed and opened signals as its own.
 */
#include "vormek/access/connection/AccessPortSelectViews.h"

#include "core/ExceptionMessage.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QToolBar>

namespace qcl {

namespace {

// Progress values between 0 and 100 leave the widget as it is.
void enableAtScanEnds(QWidget& widget, int progress)
{
    if (progress == 0)
        widget.setEnabled(false);
    else if (progress == 100)
        widget.setEnabled(true);
}

}  // namespace

// The bar creates and owns its first holder; _ownsHolder starts true for it.
AccessPortSelectBar::AccessPortSelectBar(QWidget* parent) : QWidget(parent), _holder(new AccessPortSelectHolder(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    _toolBar = new QToolBar(this);
    _toolBar->setStyleSheet("QToolBar {spacing: 5px;}");
    layout->addWidget(_toolBar);
    MultiAccessPortManager* manager = MultiAccessPortManager::instance();
    connect(manager, &MultiAccessPortManager::scanProgress, this, &AccessPortSelectBar::onScan);
    connect(manager, qOverload<int, bool>(&MultiAccessPortManager::opened), this, &AccessPortSelectBar::onOpened);
    connect(_holder, qOverload<>(&AccessPortSelectHolder::changed), this, &AccessPortSelectBar::createBar);
    createBar();
}

// Only the holder made in the constructor is ever deleted here; after the first call _ownsHolder
// stays false. A null holder leaves the bar empty, and onOpened then returns at once.
void AccessPortSelectBar::setHolder(AccessPortSelectHolder* holder)
{
    if (_holder)
        disconnect(_holder, qOverload<>(&AccessPortSelectHolder::changed), this, &AccessPortSelectBar::createBar);
    if (_ownsHolder)
        delete _holder;
    _ownsHolder = false;
    _holder = holder;
    if (_holder)
        connect(_holder, qOverload<>(&AccessPortSelectHolder::changed), this, &AccessPortSelectBar::createBar);
    createBar();
}

void AccessPortSelectBar::onScan(int progress)
{
    enableAtScanEnds(*this, progress);
}

void AccessPortSelectBar::createBar()
{
    _toolBar->clear();
    if (!_holder)
        return;
    _toolBar->addActions(_holder->actionGroup().actions());
    MultiAccessPortManager* manager = MultiAccessPortManager::instance();
    for (QAction* action : _holder->portActions())
    {
        QWidget* button = _toolBar->widgetForAction(action);
        if (!button)
            continue;
        button->setObjectName("captureAccessPortButton_");
        const int portId = action->data().toInt();
        // hasPort is asked first, so isOpen is never asked about an id the manager no longer has;
        // such a button counts as closed.
        button->setProperty("isOpen", manager->hasPort(portId) && manager->isOpen(portId));
    }
}

void AccessPortSelectBar::onOpened(int portId, bool isOpen)
{
    if (!_holder)
        return;
    try
    {
        for (QAction* action : _holder->portActions())
        {
            QWidget* button = _toolBar->widgetForAction(action);
            if (action->data().toInt() != portId || !button)
                continue;
            button->setProperty("isOpen", isOpen);
            // A changed dynamic property does not reapply a style sheet by itself, so the button
            // is unpolished and polished again.
            button->style()->unpolish(button);
            button->ensurePolished();
        }
    }
    catch (...)
    {
        warnCurrentException(this);
    }
}

AccessPortSelectButton::AccessPortSelectButton(QWidget* parent)
    : QToolButton(parent), _holder(new AccessPortSelectHolder(this))
{
    setPopupMode(QToolButton::InstantPopup);
    connect(MultiAccessPortManager::instance(), &MultiAccessPortManager::scanProgress, this,
            &AccessPortSelectButton::onScan);
    connect(_holder, qOverload<>(&AccessPortSelectHolder::changed), this, &AccessPortSelectButton::updateMenu);
    // Signal-to-signal connections pass the holder's signals on as the button's own.
    connect(_holder, qOverload<>(&AccessPortSelectHolder::changed), this, qOverload<>(&AccessPortSelectButton::changed));
    connect(_holder, qOverload<ConnectorPtr>(&AccessPortSelectHolder::changed), this,
            qOverload<ConnectorPtr>(&AccessPortSelectButton::changed));
    connect(_holder, &AccessPortSelectHolder::opened, this, &AccessPortSelectButton::opened);
    // The separator parts the mode actions from the port actions; the destructor deletes it.
    _separator = new QAction(this);
    _separator->setSeparator(true);
    rebuildMenu();
}

AccessPortSelectButton::~AccessPortSelectButton()
{
    delete _separator;
}

// updateActions rebuilds under the new mode and emits changed, which rebuilds the menu through
// updateMenu.
void AccessPortSelectButton::setSelectionMode(bool exclusive, bool openPortsOnly)
{
    _holder->setExclusive(exclusive);
    _holder->setOpenPortsOnly(openPortsOnly);
    _holder->updateActions();
}

void AccessPortSelectButton::onScan(int progress)
{
    enableAtScanEnds(*this, progress);
}

void AccessPortSelectButton::updateMenu()
{
    setEnabled(false);
    rebuildMenu();
    setEnabled(true);
}

void AccessPortSelectButton::rebuildMenu()
{
    // actions() returns a copy of the list, so removing entries during the loop does not disturb
    // it.
    for (QAction* action : actions())
        removeAction(action);
    // The auto select, select all and deselect all actions appear only in multi-select mode.
    if (!_holder->isExclusive())
        addActions({_holder->autoSelectAction(), _holder->selectAllAction(), _holder->deselectAllAction(), _separator});
    addActions(_holder->actionGroup().actions());
}

}  // namespace qcl
