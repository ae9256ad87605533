// AccessPortPropertyBrowsers: the settings tree of the port configuration dock. It shows every
// property of one access port as a row and writes each edit straight to the port. The attribute
// "writeable_mode" of a property (bit 0: editable while the port is closed, bit 1: while it is open,
// default 3) decides which rows are editable in the port's current state (a port under the port
// manager's background open is not asked, isPortOpen); rows without it, and rows
// marked "ro", keep what the tree gave them when it was built. A refused write is reported in one
// warning box and the row is put back to the port's value, both from the event queue.
//
// The port is held weakly: a port freed while shown (a removed user port) makes the tree act as if it
// had none. GUI thread only.
#pragma once

#include "core/propertybrowser/extension/PropertyCollectionWidget.h"
#include "vormek/access/connection/PortMetaTypes.h"

#include <QString>

#include <memory>

namespace qcl {

class AccessPortPropertyBrowsers : public PropertyTreeWidget
{
    Q_OBJECT

public:
    explicit AccessPortPropertyBrowsers(QWidget* parent = nullptr);
    ~AccessPortPropertyBrowsers() override;

    // Shows the port's properties, collapsed; an empty handle only forgets the port (the rows stay).
    void setAccessPort(const ConnectorPtr& port);
    // Applies each row's write rule for the port's current open state.
    void updateReadOnly();

public slots:
    void onPropertyChanged(QString propertyId);
    void showErrorMessage(QString message);
    void resetProperty(QString propertyId);

private:
    std::weak_ptr<vormek::connector::Connector> _port;
};

}  // namespace qcl
