// The two views of a capture-port selection: AccessPortSelectBar, a tool bar with one button per
// port action of its holder (each button named "captureAccessPortButton_" and carrying the dynamic
// property "isOpen" for style sheets), and AccessPortSelectButton, a tool button whose menu lists
// "Auto select", "Select All", "Deselect All" (multi-select mode only) and the port actions.
// Both are disabled at scan progress 0 and enabled at 100. GUI thread only.
#pragma once

#include "vormek/access/connection/AccessPortSelectHolder.h"

#include <QToolButton>
#include <QWidget>

class QToolBar;

namespace qcl {

class AccessPortSelectBar : public QWidget
{
    Q_OBJECT

public:
    explicit AccessPortSelectBar(QWidget* parent = nullptr);

    // A holder given here stays owned by its creator; the bar's own holder is deleted.
    void setHolder(AccessPortSelectHolder* holder);
    QToolBar* toolBar() const { return _toolBar; }

public slots:
    void onScan(int progress);
    void onOpened(int portId, bool isOpen);
    void createBar();

private:
    AccessPortSelectHolder* _holder;
    bool _ownsHolder = true;
    QToolBar* _toolBar;
};

class AccessPortSelectButton : public QToolButton
{
    Q_OBJECT

public:
    explicit AccessPortSelectButton(QWidget* parent = nullptr);
    ~AccessPortSelectButton() override;

    AccessPortSelectHolder* holder() const { return _holder; }
    MultiAccessPort& multiAccessPort() const { return _holder->multiAccessPort(); }
    void setSelectionMode(bool exclusive, bool openPortsOnly);

signals:
    void opened(bool enabled);
    void changed();
    void changed(ConnectorPtr connector);

public slots:
    void onScan(int progress);
    void updateMenu();

private:
    void rebuildMenu();

    AccessPortSelectHolder* _holder;
    QAction* _separator;
};

class KnxPortSelectButton : public AccessPortSelectButton
{
    Q_OBJECT

public:
    using AccessPortSelectButton::AccessPortSelectButton;
};

class KivoPortSelectButton : public AccessPortSelectButton
{
    Q_OBJECT

public:
    using AccessPortSelectButton::AccessPortSelectButton;
};

}  // namespace qcl
