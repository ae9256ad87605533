// AccessPortPropertyBrowsers: the settings tree of the port configuration dock. It shows every
// property of one access port as a row and writes each edit straight to the port. The attribute
// "writeable_mode" of a property (bit 0: editable while the port is closed, bit 1: while it is open,
// default 3) decides which rows are editable in the port's current state (a port under the port
// manager's background open is not asked, isPortOpen); rows without it, and rows
// marked "ro", keep what the tree gave them when it was built. The address and port settings of the
// IP ports take only what PortSettingRules allows them (a server port's row offers 1 - 65535). A
// value refused there or by the row's editor (a typed number outside the row's range), and a write
// the port refuses, are reported in one warning box saying why, and the row is put back to the
// port's value, both from the event queue; the port never holds the refused value.
//
// The port is held weakly: a port freed while shown (a removed user port) makes the tree act as if it
// had none. GUI thread only.
#pragma once

#include "core/propertybrowser/extension/PropertyCollectionWidget.h"
#include "vormek/access/connection/PortMetaTypes.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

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
    void onPropertyRefused(QString propertyId, QString reason);
    void showErrorMessage(QString message);
    void resetProperty(QString propertyId);

private:
    // "The '<row name>' could not write", the start of every refusal's text.
    QString callerText(const vormek::connector::Connector& port, const std::string& key) const;
    // Queues the warning box with the text, then the row's reset to the port's value.
    void refuse(const QString& propertyId, const QString& message);
    // The ranges of the numeric settings with a rule, on their rows.
    void applySettingRanges(const std::vector<std::string>& keys);

    std::weak_ptr<vormek::connector::Connector> _port;
};

}  // namespace qcl
