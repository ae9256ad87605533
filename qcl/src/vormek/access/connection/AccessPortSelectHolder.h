// AccessPortSelectHolder: the set of ports one consumer works with. It mirrors the port manager's
// lists as a group of checkable actions (KNX ports, other scanned ports, user ports, with separators
// between non-empty lists; blacklisted ports left out) and feeds the checked ports into its own
// MultiAccessPort, which funnels their packets and names the open port a procedure should use.
//
// Modes: exclusive (one port, re-selected after a rebuild by its display text, else the first) or
// multi-select (all ports checked on a rebuild while auto select is on); open ports only (lists
// only open ports, no bold). The select bar and the select button show a holder's actions.
//
// Threads: GUI thread only; the manager's signals arrive there queued or direct.
#pragma once

#include "vormek/access/connection/MultiAccessPort.h"
#include "vormek/access/connection/PortMetaTypes.h"

#include <QActionGroup>
#include <QObject>
#include <QString>

#include <vector>

class QAction;

namespace qcl {

// The port's description, followed by " (P)" while its "knx.programming_mode" is true.
QString getAccessPortText(const ConnectorPtr& port);

class AccessPortSelectHolder : public QObject
{
    Q_OBJECT

public:
    explicit AccessPortSelectHolder(QObject* parent = nullptr);
    ~AccessPortSelectHolder() override;

    // The selected open port with the lowest id; none: "Unable to find an open access port" when
    // asked to throw, else an empty pointer.
    ConnectorPtr openPort(bool throwIfNone);

    MultiAccessPort& multiAccessPort() { return _multiPort; }
    QActionGroup& actionGroup() { return _actionGroup; }
    bool isExclusive() const { return _exclusive; }
    void setExclusive(bool exclusive);
    void setOpenPortsOnly(bool openPortsOnly) { _openPortsOnly = openPortsOnly; }
    QAction* autoSelectAction() const { return _autoSelectAction; }
    QAction* selectAllAction() const { return _selectAllAction; }
    QAction* deselectAllAction() const { return _deselectAllAction; }
    // The port actions, separators left out.
    std::vector<QAction*> portActions() const;

signals:
    void opened(bool enabled);
    void changed();
    void changed(ConnectorPtr connector);
    void propertyModified(int portId);

public slots:
    void setAutoSelect(bool autoSelect);
    void selectAll();
    void deselectAll();
    void onAccessPortToggled(bool checked);
    void onOpened(int portId, bool isOpen);
    void onPropertyModified(int portId);
    void updateActions();

private:
    // Adds the actions of one list; whether it checked any.
    bool addPortActions(const std::vector<ConnectorPtr>& ports);
    void addSeparator();
    void setAllChecked(bool checked);
    QAction* findAction(int portId) const;
    void emitChanged();

    QActionGroup _actionGroup;
    MultiAccessPort _multiPort;
    QString _lastSelectedText;
    bool _exclusive = false;
    bool _openPortsOnly = false;
    bool _autoSelect = true;
    QAction* _autoSelectAction;
    QAction* _selectAllAction;
    QAction* _deselectAllAction;
};

}  // namespace qcl
