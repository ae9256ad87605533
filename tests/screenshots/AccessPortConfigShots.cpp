// The port configuration dock with knxd's tunnelling port chosen and open: the server's self-
// description in the settings tree and the "Security" group of a KNXnet/IP port. Outside the test
// network namespace knxd cannot run and the dock shows only "Create new ...". Then the dock with a
// new tunnelling port whose IP address is being typed into its row.
#include "Screenshot.h"

#include "support/Knxd.h"

#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "core/propertybrowser/QtTreePropertyBrowser.h"
#include "vormek/access/connection/AccessPortCatalogue.h"
#include "vormek/access/connection/AccessPortConfig.h"
#include "vormek/access/connection/AccessPortPropertyBrowsers.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QComboBox>
#include <QLineEdit>

#include <iostream>
#include <memory>

namespace {

using talvo::test::Knxd;

// The dock and the server behind its port; the port is closed and removed before the server stops.
class KnxdDock : public qcl::AccessPortConfig
{
public:
    explicit KnxdDock(std::unique_ptr<Knxd> knxd) : _knxd(std::move(knxd)) {}
    unsigned short serverPort() const { return _knxd->port(); }
    ~KnxdDock() override
    {
        qcl::MultiAccessPortManager::instance()->close();
        qcl::MultiAccessPortManager::instance()->removeUserPorts();
    }

private:
    std::unique_ptr<Knxd> _knxd;
};

}  // namespace

TALVO_SCREENSHOT(access_port_config_knxd)
{
    namespace keys = vormek::access::keys;
    qcl::MultiAccessPortManager* manager = qcl::MultiAccessPortManager::instance();
    const std::string reason = Knxd::unavailableReason();
    auto* dock = new KnxdDock(reason.empty() ? std::make_unique<Knxd>() : nullptr);
    dock->setWindowTitle(QStringLiteral("Access Port Configuration"));
    dock->resize(614, 700);
    if (!reason.empty()) {
        std::cerr << "access_port_config_knxd: " << reason << "\n";
        return dock;
    }
    // Added as the user would: the new port becomes the dock's current entry.
    auto port = qcl::createAccessPort("knx.ip.tunneling");
    port->setProperty(keys::TunnelingIpAddress, Knxd::Address);
    port->setProperty(keys::TunnelingServerPort, dock->serverPort());
    port->setProperty(keys::NetworkInterface, Knxd::Address);
    manager->open(manager->addUserPort(ConnectorPtr(port)));
    return dock;
}

TALVO_SCREENSHOT(access_port_config_editing)
{
    auto* dock = new qcl::AccessPortConfig;
    dock->setWindowTitle(QStringLiteral("Access Port Configuration"));
    dock->resize(614, 700);
    auto* ports = dock->findChild<QComboBox*>(QStringLiteral("comboAccessPorts"));
    ports->setCurrentIndex(ports->findText(QStringLiteral("Create new ...")));
    auto* types = dock->findChild<QComboBox*>(QStringLiteral("comboUserPortType"));
    types->setCurrentIndex(types->findData(QStringLiteral("knx.ip.tunneling")));
    auto* settings = dock->findChild<qcl::AccessPortPropertyBrowsers*>(QStringLiteral("settingsView"));
    QtTreePropertyBrowser* tree = settings->treeBrowser();
    const QList<QtBrowserItem*> rows = tree->items(settings->property(vormek::access::keys::TunnelingIpAddress));
    if (!rows.isEmpty())
        tree->setCurrentItem(rows.front());
    if (auto* edit = qobject_cast<QLineEdit*>(tree->editor())) {
        edit->setText(QStringLiteral("10.201.0.7"));
        edit->setFocus();
    }
    return dock;
}
