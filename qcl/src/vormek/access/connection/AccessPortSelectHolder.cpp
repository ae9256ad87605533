/*
 * Mirrors the port manager's lists as checkable actions, and mirrors the checked actions in the
 * MultiAccessPort. Each manager update deletes every action, empties the multi-port and builds the
 * actions again. Every check or uncheck, whether by the user or during a rebuild, runs
 * onAccessPortToggled, which adds or removes the port by the id kept in the action's data and then
 * emits changed. Open and property signals only restyle or rename actions, except that an
 * open-only list is rebuilt. _lastSelectedText carries an exclusive choice across rebuilds.
 */
#include "vormek/access/connection/AccessPortSelectHolder.h"

#include "access/core/AccessPort.h"
#include "vormek/access/connection/AccessPortCatalogue.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QAction>
#include <QIcon>

namespace qcl {

// Dereferences the port, so it must not be empty; the text is also the key that re-selects an
// exclusive choice after a rebuild.
QString getAccessPortText(const ConnectorPtr& port)
{
    QString text = QString::fromStdString(port->getDescription());
    if (port->getProperty("knx.programming_mode", false).convert<bool>())
        text += QStringLiteral(" (P)");
    return text;
}

AccessPortSelectHolder::AccessPortSelectHolder(QObject* parent)
    : QObject(parent), _actionGroup(nullptr)
{
    // Matches _exclusive's default of false; setExclusive keeps the two in step.
    _actionGroup.setExclusive(false);
    MultiAccessPortManager* manager = MultiAccessPortManager::instance();
    connect(manager, &MultiAccessPortManager::updated, this, &AccessPortSelectHolder::updateActions);
    connect(manager, qOverload<int, bool>(&MultiAccessPortManager::opened), this, &AccessPortSelectHolder::onOpened);
    connect(manager, &MultiAccessPortManager::propertyModified, this, &AccessPortSelectHolder::onPropertyModified);

    _autoSelectAction = new QAction(tr("Auto select"), this);
    _autoSelectAction->setCheckable(true);
    _autoSelectAction->setChecked(true);
    connect(_autoSelectAction, &QAction::toggled, this, &AccessPortSelectHolder::setAutoSelect);
    _selectAllAction = new QAction(tr("Select All"), this);
    _selectAllAction->setStatusTip(tr("Selects all ports"));
    connect(_selectAllAction, &QAction::triggered, this, &AccessPortSelectHolder::selectAll);
    _deselectAllAction = new QAction(tr("Deselect All"), this);
    _deselectAllAction->setStatusTip(tr("Deselects all ports"));
    connect(_deselectAllAction, &QAction::triggered, this, &AccessPortSelectHolder::deselectAll);
    updateActions();
}

// Port actions are children of the holder, not of the member group, so they are taken out of the
// group and deleted while it still exists.
AccessPortSelectHolder::~AccessPortSelectHolder()
{
    for (QAction* action : _actionGroup.actions())
    {
        _actionGroup.removeAction(action);
        delete action;
    }
}

ConnectorPtr AccessPortSelectHolder::openPort(bool throwIfNone)
{
    return _multiPort.openPort(throwIfNone);
}

void AccessPortSelectHolder::setExclusive(bool exclusive)
{
    _exclusive = exclusive;
    _actionGroup.setExclusive(exclusive);
}

std::vector<QAction*> AccessPortSelectHolder::portActions() const
{
    std::vector<QAction*> actions;
    for (QAction* action : _actionGroup.actions())
        if (!action->isSeparator())
            actions.push_back(action);
    return actions;
}

void AccessPortSelectHolder::updateActions()
{
    // actions() is read again on each pass because every removal shortens the group's list.
    while (!_actionGroup.actions().isEmpty())
    {
        QAction* action = _actionGroup.actions().first();
        _actionGroup.removeAction(action);
        delete action;
    }
    // Emptied so that the checks made during the rebuild add the ports back.
    _multiPort.clearAccessPorts();

    MultiAccessPortManager* manager = MultiAccessPortManager::instance();
    const std::vector<ConnectorPtr> enumerated = manager->enumeratedPorts();
    const std::vector<ConnectorPtr> user = manager->userPorts();
    std::vector<ConnectorPtr> knxPorts;
    std::vector<ConnectorPtr> otherPorts;
    splitKnxPorts(enumerated, knxPorts, otherPorts);

    bool checked = addPortActions(knxPorts);
    if (!knxPorts.empty() && !otherPorts.empty())
        addSeparator();
    // The call stands before the || so that this list is built even when an earlier list already
    // checked a port.
    checked = addPortActions(otherPorts) || checked;
    if (!enumerated.empty() && !user.empty())
        addSeparator();
    checked = addPortActions(user) || checked;

    const std::vector<QAction*> actions = portActions();
    // For example, the last choice was "USB (P)", but programming mode has ended and the port now
    // reads "USB". No text matches, so the first port action is checked instead.
    if (_exclusive && !actions.empty() && !checked)
        actions.front()->setChecked(true);  // onAccessPortToggled adds it to the multi-port
    // Emitted once more at the end, so that views rebuild even when nothing was checked.
    emitChanged();
}

bool AccessPortSelectHolder::addPortActions(const std::vector<ConnectorPtr>& ports)
{
    int reselectId = -1;
    // Finds the id of the first port whose text equals the last exclusive choice; the id stays -1
    // when no text matches.
    if (_exclusive)
    {
        for (const ConnectorPtr& port : ports)
        {
            if (getAccessPortText(port) == _lastSelectedText)
            {
                reselectId = port->getProperty("port.id", -1).convert<int>();
                break;
            }
        }
    }

    bool checkedAny = false;
    for (const ConnectorPtr& port : ports)
    {
        if (MultiAccessPortManager::isBlacklisted(port))
            continue;
        if (_openPortsOnly && !isPortOpen(port))
            continue;
        const int portId = port->getProperty("port.id", -1).convert<int>();
        auto* action = new QAction(getAccessPortText(port), this);
        action->setCheckable(true);
        // The port id in the data is how onAccessPortToggled, findAction and the select bar map an
        // action back to its port.
        action->setData(portId);
        action->setIcon(QIcon(getAccessPortIconImage(port)));
        action->setIconVisibleInMenu(false);
        if (!_openPortsOnly)
        {
            QFont font = action->font();
            font.setBold(isPortOpen(port));
            action->setFont(font);
        }
        // Connected before the check below, so that checking already adds the port to the
        // multi-port.
        connect(action, &QAction::toggled, this, &AccessPortSelectHolder::onAccessPortToggled);
        if ((_exclusive && portId == reselectId) || (!_exclusive && _autoSelect))
        {
            action->setChecked(true);
            checkedAny = true;
        }
        _actionGroup.addAction(action);
    }
    return checkedAny;
}

void AccessPortSelectHolder::addSeparator()
{
    auto* separator = new QAction(&_actionGroup);
    separator->setSeparator(true);
    _actionGroup.addAction(separator);
}

void AccessPortSelectHolder::onAccessPortToggled(bool checked)
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    try
    {
        const int portId = action->data().toInt();
        if (checked)
        {
            // Only checks record the text, so a rebuild re-selects the port that was checked last.
            _lastSelectedText = action->text();
            _multiPort.addAccessPort(portId);
        }
        else
        {
            _multiPort.removeAccessPort(portId);
        }
        emitChanged();
    }
    catch (const std::exception&)
    {
        // A failing selection is reported by the multi-port's error signal.
    }
}

void AccessPortSelectHolder::emitChanged()
{
    emit changed();
    if (_multiPort.hasOpenPort())
        emit changed(_multiPort.openPort(true));
}

void AccessPortSelectHolder::onOpened(int portId, bool isOpen)
{
    // In open-only mode the listed set depends on open state, so the list is rebuilt; otherwise
    // only the bold mark of that port's action changes.
    if (_openPortsOnly)
    {
        updateActions();
    }
    else if (QAction* action = findAction(portId))
    {
        QFont font = action->font();
        font.setBold(isOpen);
        action->setFont(font);
    }
    emit opened(_multiPort.hasOpenPort());
}

void AccessPortSelectHolder::onPropertyModified(int portId)
{
    QAction* action = findAction(portId);
    if (!action)
        return;
    ConnectorPtr port = MultiAccessPortManager::instance()->getPort(portId, false);
    if (!port)
        return;
    const QString text = getAccessPortText(port);
    // Only a changed display text renames the action and is passed on; other property edits stop
    // here.
    if (text == action->text())
        return;
    action->setText(text);
    emit propertyModified(portId);
}

void AccessPortSelectHolder::setAutoSelect(bool autoSelect)
{
    _autoSelect = autoSelect;
    // Qt emits toggled only on a real change, so this call made from the toggled slot does not
    // recurse. Turning auto select off unchecks nothing.
    _autoSelectAction->setChecked(autoSelect);
    if (autoSelect && !_exclusive)
        setAllChecked(true);
}

void AccessPortSelectHolder::selectAll()
{
    // Select all and deselect all do nothing in exclusive mode.
    if (!_exclusive)
        setAllChecked(true);
}

void AccessPortSelectHolder::deselectAll()
{
    if (!_exclusive)
        setAllChecked(false);
}

void AccessPortSelectHolder::setAllChecked(bool checked)
{
    for (QAction* action : portActions())
        action->setChecked(checked);
}

QAction* AccessPortSelectHolder::findAction(int portId) const
{
    // Returns the first action with the id, or null when the port got no action.
    for (QAction* action : portActions())
        if (action->data().toInt() == portId)
            return action;
    return nullptr;
}

}  // namespace qcl
