/*
 * Keeps a tool bar of port buttons in step with the port manager's signals. The constructor builds
 * the fixed Scan, spinner and Configuration actions, connects the manager's scan, open, close and
 * update signals to the slots and schedules the first scan. Each updated signal rebuilds the port
 * buttons from the manager's enumerated and user ports; each button carries its port id as action
 * data and is also kept in _portActions under that id. Toggling a button asks the manager to close
 * the port or to open it in the background. openStarted and openEnded lock and unlock the bar, and
 * openFinished reports only the open this bar started, recorded in _ownOpen.
 */
#include "vormek/access/connection/AccessPortButtonBar.h"

#include "core/ExceptionMessage.h"
#include "core/UserDialogs.h"
#include "vormek/access/connection/AccessPortCatalogue.h"
#include "vormek/access/connection/AccessPortSelectHolder.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/Logger.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QTimer>
#include <QWidgetAction>

#include <fmt/format.h>

#include <set>
#include <string>

namespace qcl {

namespace {

// Looked up once on first use; the static reference then always names the same shared Poco logger.
Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("qcl.vormek.access.AccessPortToolBar");
    return instance;
}

// Port type keys for which the port menu offers no Duplicate entry (see canDuplicate).
const std::set<std::string> notDuplicable = {"knx.serial.ft12", "knx.serial.tiny", "knx.usb", "knx.kivo.usb",
                                             "kivo.serial.ft12"};

}  // namespace

AccessPortButtonBar::AccessPortButtonBar(QWidget* parent) : QToolBar(parent)
{
    // The fixed actions must exist before any slot or updateButtons runs, because those read them
    // without null checks.
    createActions();
    addAction(_scanAction);
    addSeparator();
    addAction(_spinnerAction);
    addSeparator();
    addAction(_configurationAction);

    using M = MultiAccessPortManager;
    M* manager = M::instance();
    connect(manager, &M::scanStarted, this, &AccessPortButtonBar::onScanStarted);
    connect(manager, &M::scanProgress, this, &AccessPortButtonBar::onScanProgress);
    connect(manager, &M::scanFinished, this, &AccessPortButtonBar::onScanFinished);
    connect(manager, &M::scanError, this, &AccessPortButtonBar::onScanError);
    connect(manager, &M::updated, this, &AccessPortButtonBar::onUpdated);
    // qOverload picks the opened signal that carries only the port id; the configuration dock
    // connects the (int, bool) overload instead.
    connect(manager, qOverload<int>(&M::opened), this, &AccessPortButtonBar::onOpened);
    connect(manager, &M::closed, this, &AccessPortButtonBar::onClosed);
    connect(manager, &M::propertyModified, this, &AccessPortButtonBar::onPropertyModified);
    connect(manager, &M::openStarted, this, &AccessPortButtonBar::onOpenStarted);
    connect(manager, &M::openEnded, this, &AccessPortButtonBar::onOpenEnded);
    connect(manager, &M::openFinished, this, &AccessPortButtonBar::onOpenFinished);
    // Texts are set once here and again by changeEvent on every language change.
    retranslateUi();
    // The bar's first scan, unless the bar is gone by then (the manager skips it while an open runs).
    QTimer::singleShot(200, this, [manager] { manager->scan(); });
}

AccessPortButtonBar::~AccessPortButtonBar() = default;

void AccessPortButtonBar::createActions()
{
    // Scan calls the manager directly; the bar's own state changes only when the manager answers
    // with scanStarted and scanFinished.
    _scanAction = new QAction(QIcon(":/images/magnifier.png"), QString(), this);
    connect(_scanAction, &QAction::triggered, MultiAccessPortManager::instance(), &MultiAccessPortManager::scan);

    // The spinner is a label playing the animated GIF, wrapped in a widget action so the tool bar
    // can show and hide it like any other action. It starts hidden and disabled, so it never
    // reacts to clicks.
    auto* label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    auto* movie = new QMovie(":/images/spinner.gif", QByteArray(), this);
    label->setMovie(movie);
    movie->start();
    _spinnerAction = new QWidgetAction(this);
    _spinnerAction->setDefaultWidget(label);
    _spinnerAction->setVisible(false);
    _spinnerAction->setEnabled(false);

    _configurationAction = new QAction(QIcon(":/images/cog.png"), QString(), this);
    // Checkable, but nothing in this file connects it; it reaches other code only through
    // configurationAction().
    _configurationAction->setCheckable(true);
}

void AccessPortButtonBar::retranslateUi()
{
    setWindowTitle(tr("Access Ports"));
    _scanAction->setText(tr("&Scan"));
    _scanAction->setStatusTip(tr("Scan KNX Interfaces"));
    _configurationAction->setText(tr("&Configuration"));
    _configurationAction->setStatusTip(tr("KNX Interface Configuration"));
}

void AccessPortButtonBar::changeEvent(QEvent* event)
{
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}

void AccessPortButtonBar::onScanStarted()
{
    // Port buttons are hidden, not deleted; onScanFinished does not show them again, so they come
    // back only as new actions built by updateButtons.
    for (auto& [portId, action] : _portActions)
        action->setVisible(false);
    _scanAction->setEnabled(false);
    _spinnerAction->setVisible(true);
    _configurationAction->setEnabled(false);
}

// Progress is ignored here; the spinner alone shows that a scan runs.
void AccessPortButtonBar::onScanProgress(int)
{
}

void AccessPortButtonBar::onScanFinished()
{
    _scanAction->setEnabled(true);
    _spinnerAction->setVisible(false);
    _configurationAction->setEnabled(true);
}

void AccessPortButtonBar::onScanError(QString error)
{
    // Only reports the error; this slot does not touch the button states.
    UserDialogs::instance().information(this, tr("KNX Interface Scan"), error, QMessageBox::Ok);
}

void AccessPortButtonBar::onUpdated()
{
    updateButtons();
}

void AccessPortButtonBar::updateButtons()
{
    // Deleting a port action also removes it from the bar. clear() then takes off the fixed
    // actions and separators; the fixed actions are children of the bar and stay alive, so they
    // are added back in the same order.
    for (auto& [portId, action] : _portActions)
        delete action;
    _portActions.clear();
    clear();
    addAction(_scanAction);
    addSeparator();
    addAction(_spinnerAction);
    try
    {
        MultiAccessPortManager* manager = MultiAccessPortManager::instance();
        // Order: KNX enumerated ports, other enumerated ports, user ports. A separator goes only
        // between two non-empty groups. Example: one KNX port A, one other port B and no user
        // ports give Scan | spinner | A | B | Configuration, with no separator before the empty
        // user group.
        const auto enumerated = manager->enumeratedPorts();
        const auto user = manager->userPorts();
        std::vector<ConnectorPtr> knxPorts;
        std::vector<ConnectorPtr> otherPorts;
        splitKnxPorts(enumerated, knxPorts, otherPorts);
        addPortButtons(knxPorts);
        if (!knxPorts.empty() && !otherPorts.empty())
            addSeparator();
        addPortButtons(otherPorts);
        if (!enumerated.empty() && !user.empty())
            addSeparator();
        addPortButtons(user);
    }
    catch (const Poco::Exception& e)
    {
        logger().error(fmt::format("Update combo port number failed: {}", e.displayText()));
    }
    catch (...)
    {
        logger().error("Update combo port number failed with unhandled exception");
    }
    // Reached after a caught exception as well, so Configuration is always appended last; the
    // buttons added before the failure stay.
    addSeparator();
    addAction(_configurationAction);
}

template <class Ports>
void AccessPortButtonBar::addPortButtons(const Ports& ports)
{
    // Blacklisted ports get no button. A port.id that cannot be converted to int throws out of
    // here into updateButtons' handlers, and the ports after it get no button. A button is created
    // checked when its port is open, and disabled while any background open runs, because
    // openingPort is negative only when none does.
    for (const ConnectorPtr& port : ports)
    {
        if (MultiAccessPortManager::isBlacklisted(port))
            continue;
        const QString text = getAccessPortText(port);
        const int portId = port->getProperty("port.id").convert<int>();
        auto* action = new QAction(QIcon(getAccessPortIconImage(port)), text, this);
        action->setToolTip(text);
        action->setStatusTip(tr("Interface: %1").arg(text));
        action->setCheckable(true);
        action->setChecked(isPortOpen(port));
        action->setEnabled(MultiAccessPortManager::instance()->openingPort() < 0);
        action->setData(portId);
        connect(action, &QAction::triggered, this, &AccessPortButtonBar::onPortTriggered);
        addAction(action);
        if (QWidget* button = widgetForAction(action))
            button->setObjectName("accessPortButton_");
        _portActions[portId] = action;
    }
}

// Unchecking closes the port at once. Checking starts a background open and records its id in
// _ownOpen, so that only onOpenFinished reports that open's outcome. When the manager refuses
// because another open runs, the button is unchecked by hand; QAction::setChecked does not emit
// triggered, so this cannot loop back here.
void AccessPortButtonBar::onPortTriggered(bool checked)
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const int portId = action->data().toInt();
    MultiAccessPortManager* manager = MultiAccessPortManager::instance();
    try
    {
        if (!checked)
            manager->close(portId);
        else if (manager->openInBackground(portId))
            _ownOpen = portId;
        else
            action->setChecked(false);  // another open is still running
    }
    catch (...)
    {
        // A throw from close or from starting the open is shown with the action name, and the port
        // is then closed and its button unchecked.
        warnCurrentException(this, QStringLiteral("Open port"));
        closeAfterFailure(portId);
    }
}

// Runs for every background open, whichever widget started it.
void AccessPortButtonBar::onOpenStarted(int)
{
    showOpenUnderWay(true);
}

void AccessPortButtonBar::onOpenEnded(int portId)
{
    showOpenUnderWay(false);
    try
    {
        // The button takes the port's real state after any open. isOpen throws a Poco exception
        // for a port id the manager no longer has, which is ignored.
        setPortChecked(portId, MultiAccessPortManager::instance()->isOpen(portId));
    }
    catch (const Poco::Exception&)
    {
        // Removed after its open: it has no button.
    }
}

// std::exchange reads _ownOpen and resets it to -1 in one step, so an own open is reported at most
// once. Example: with _ownOpen 5, the finish for port 5 goes on, and any later finish compares
// against -1 and returns.
void AccessPortButtonBar::onOpenFinished(int portId, std::exception_ptr failure)
{
    // Another widget's open is that widget's to report.
    if (portId != std::exchange(_ownOpen, -1))
        return;
    bool open = false;
    try
    {
        // A finish without a failure can still leave the port closed; that case also goes to
        // closeAfterFailure, just without a warning box.
        open = !failure && MultiAccessPortManager::instance()->isOpen(portId);
    }
    catch (const Poco::Exception&)
    {
        // Removed after its open: it has no button.
    }
    if (open)
        return;
    if (failure)
    {
        try
        {
            // Rethrowing inside try makes the stored failure the current exception, which
            // warnCurrentException reads.
            std::rethrow_exception(failure);
        }
        catch (...)
        {
            warnCurrentException(this, QStringLiteral("Open port"));
        }
    }
    closeAfterFailure(portId);
}

// Re-enabling after an open also turns on the buttons that addPortButtons created disabled while
// that open ran.
void AccessPortButtonBar::showOpenUnderWay(bool underWay)
{
    for (auto& [id, action] : _portActions)
        action->setEnabled(!underWay);
    _scanAction->setEnabled(!underWay);
    _spinnerAction->setVisible(underWay);
}

void AccessPortButtonBar::closeAfterFailure(int portId)
{
    try
    {
        // The close is attempted quietly; the button is unchecked in any case, even when close
        // throws.
        MultiAccessPortManager::instance()->close(portId);
    }
    catch (...)
    {
        // The port stays as the failed open left it.
    }
    setPortChecked(portId, false);
}

void AccessPortButtonBar::onOpened(int portId)
{
    // The news of an open can come after the end of a background open was handled, for a port
    // that came out of it closed: the button follows the port. The end of an open still under way
    // decides it then.
    MultiAccessPortManager* manager = MultiAccessPortManager::instance();
    if (portId == manager->openingPort())
        return;
    try
    {
        // The state is asked of the manager rather than taken from the signal, so a late opened
        // signal for a port that ended closed leaves the button unchecked.
        setPortChecked(portId, manager->isOpen(portId));
    }
    catch (const Poco::Exception&)
    {
        // A port removed meanwhile has no button.
    }
}

void AccessPortButtonBar::onClosed(int portId)
{
    setPortChecked(portId, false);
}

// Searches the bar's actions, not _portActions. The fixed actions and separators carry no data and
// are skipped by the isNull test, and only the first action with the id is set.
void AccessPortButtonBar::setPortChecked(int portId, bool checked)
{
    for (QAction* action : actions())
    {
        if (action->data().isNull() || action->data().toInt() != portId)
            continue;
        // Blocking keeps the action's toggled signal quiet while it follows the port. The previous
        // blocking state is restored rather than simply cleared.
        const bool blocked = action->blockSignals(true);
        action->setChecked(checked);
        action->blockSignals(blocked);
        return;
    }
}

void AccessPortButtonBar::onPropertyModified(int portId)
{
    // Only the texts follow a property change; the icon and the checked state stay as they were
    // built. A port the manager does not return leaves the button unchanged.
    auto found = _portActions.find(portId);
    if (found == _portActions.end())
        return;
    ConnectorPtr port = MultiAccessPortManager::instance()->getPort(portId, false);
    if (!port)
        return;
    const QString text = getAccessPortText(port);
    found->second->setText(text);
    found->second->setToolTip(text);
    found->second->setStatusTip(tr("Interface: %1").arg(text));
}

QMenu* AccessPortButtonBar::createPortMenu(QAction* action)
{
    if (!action || action->data().isNull() || !_portActions.count(action->data().toInt()))
        return nullptr;
    const int portId = action->data().toInt();
    auto* menu = new QMenu(action->text(), this);
    // The title entry repeats the button's icon and text in bold and is disabled, so it only
    // labels the menu.
    QAction* title = menu->addAction(action->icon(), tr("%1").arg(action->text()));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    title->setEnabled(false);
    menu->addSeparator();
    QAction* settings = menu->addAction(QIcon(":/images/cog.png"), tr("Settings"));
    settings->setStatusTip(tr("Open the settings dialog"));
    connect(settings, &QAction::triggered, this, [this, portId] { emit showPortSettings(portId); });
    MultiAccessPortManager* manager = MultiAccessPortManager::instance();
    // Removing the port under an open would wait for the open's end.
    const bool idle = manager->openingPort() < 0;
    // Remove entries appear only for user ports. Remove All removes every user port, not only the
    // one that was clicked.
    if (manager->isUserPort(portId))
    {
        QAction* remove = menu->addAction(QIcon(":/images/delete.png"), tr("Remove"));
        remove->setStatusTip(tr("Remove user port"));
        remove->setEnabled(idle);
        connect(remove, &QAction::triggered, manager, [manager, portId] { manager->removeUserPort(portId); });
        QAction* removeAll = menu->addAction(tr("Remove All"));
        removeAll->setStatusTip(tr("Remove all user ports"));
        removeAll->setEnabled(idle);
        connect(removeAll, &QAction::triggered, manager, &MultiAccessPortManager::removeUserPorts);
    }
    if (canDuplicate(portId))
    {
        QAction* duplicate = menu->addAction(QIcon(":/images/copying_and_distribution.png"), tr("Duplicate"));
        duplicate->setStatusTip(tr("Create additional instance from the port and append it as user port"));
        connect(duplicate, &QAction::triggered, this, [this, portId] { duplicatePort(portId); });
    }
    return menu;
}

void AccessPortButtonBar::contextMenuEvent(QContextMenuEvent* event)
{
    try
    {
        // The unique_ptr owns the caller-owned menu and deletes it when exec returns. Nothing is
        // shown for a click outside any port button.
        std::unique_ptr<QMenu> menu(createPortMenu(actionAt(event->pos())));
        if (menu)
            menu->exec(event->globalPos());
    }
    catch (const Poco::Exception& e)
    {
        // A Poco failure while building or running the menu is logged and the event is ignored, so
        // it can pass on to the parent widget.
        event->ignore();
        logger().error(fmt::format("contextMenuEvent failed: {}", e.displayText()));
    }
    catch (...)
    {
        event->ignore();
        logger().error("contextMenuEvent failed with unhandled exception");
    }
}

// Looks up the port's type key in notDuplicable. Example: a "knx.usb" port gets no Duplicate
// entry, while a "knx.ip.tunneling" port gets one.
bool AccessPortButtonBar::canDuplicate(int portId)
{
    ConnectorPtr port = MultiAccessPortManager::instance()->getPort(portId, true);
    return !notDuplicable.count(port->getPortType());
}

void AccessPortButtonBar::duplicatePort(int portId)
{
    MultiAccessPortManager* manager = MultiAccessPortManager::instance();
    ConnectorPtr port = manager->getPort(portId, true);
    // The copy takes every property, secrets included (copyAccessPort). When the factory's product
    // is not an access port, the copy is null and nothing is added.
    auto copy = copyAccessPort(*port);
    if (!copy)
        return;
    manager->addUserPort(ConnectorPtr(copy));
}

}  // namespace qcl
