// The two security groups of the port configuration dock: "Security" (whether a KNXnet/IP port's
// connection is secured, and its keyring project) and "KIVO Host Security" (a new client key for a
// secure module; the send sequence counter row is wired but kept hidden). Key and counter values are
// never written to the log, and the current client key is never displayed.
#include "vormek/access/connection/AccessPortConfig.h"

#include "ui_AccessPortConfig.h"

#include "access/core/PortKeys.h"
#include "access/ip/routing/RoutingPortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "core/ExceptionMessage.h"
#include "core/UserDialogs.h"
#include "utility/PropertyAttributes.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <QSignalBlocker>

#include <algorithm>

namespace qcl {

namespace {

namespace keys = vormek::access::keys;

// Secure-module property keys: the first gates the KIVO group, and the presence of the second or
// fourth shows it. The third and fourth are the targets of the writes below.
const std::string KivoSecuritySupportedKey = "knx.is_kivo_host_security_supported";
const std::string ClientKeyKey = "kivo.security.client_key";
const std::string NewClientKeyKey = "kivo.security.new_client_key";
const std::string NewSendSeqNumberKey = "kivo.security.new_send_seq_number";

Poco::Logger& logger()
{
    // The function-local static looks the logger up once, on the first call; C++11 makes that
    // initialisation thread-safe.
    static Poco::Logger& instance = Poco::Logger::get("qcl.AccessPortConfig");
    return instance;
}

bool isTrue(const vormek::connector::Connector& port, const std::string& key)
{
    // The default false stands for a missing key; a stored value that cannot convert to bool
    // throws a Poco exception, which the callers catch.
    return port.getProperty(key, false).convert<bool>();
}

}  // namespace

void AccessPortConfig::updateKeyringGroup(int portId)
{
    // Everything starts hidden and off, so a negative id (-1 for "Create new ...") or an id the
    // manager does not return leaves the group hidden and the keyring box empty.
    bool shown = false;
    bool secure = false;
    bool keyringShown = false;
    bool keyringEnabled = false;
    QString keyringId;
    const ConnectorPtr port = portId >= 0 ? MultiAccessPortManager::instance()->getPort(portId) : ConnectorPtr();
    if (port) {
        try {
            const std::string type = port->getPortType();
            if (type == "knx.ip.routing" || type == "knx.ip.tunneling") {
                shown = true;
                // Routing ports report security under their own key; any other port of the two
                // types, such as a tunneling port without RoutingIsSecure, uses the tunneling
                // support flag instead.
                secure = port->hasProperty(keys::RoutingIsSecure) ? isTrue(*port, keys::RoutingIsSecure)
                                                                  : isTrue(*port, keys::TunnelingSecuritySupported);
            }
            if (port->hasProperty(keys::KeyringId)) {
                keyringShown = vormek::utility::isVisible(*port, keys::KeyringId);
                // The project may change only while the port is closed and the property is not
                // marked read-only.
                keyringEnabled = !isPortOpen(port) && !vormek::utility::isReadOnly(*port, keys::KeyringId);
                keyringId = QString::fromStdString(port->getProperty(keys::KeyringId).convert<std::string>());
            }
        } catch (const Poco::Exception& exception) {
            // Flags set before the throw stay in effect: a port whose type was read but whose
            // keyring failed still shows the group, with the keyring hidden.
            logger().warning(fmt::format("The security state of port {} cannot be read: {}", portId,
                                         exception.displayText()));
        }
    }
    _ui->groupSecurity->setVisible(shown);
    _ui->labelIsSecure->setEnabled(secure);
    _ui->labelKeyring->setVisible(keyringShown);
    _ui->comboKeyring->setVisible(keyringShown);
    _ui->comboKeyring->setEnabled(keyringEnabled);
    // Showing the port's project is no choice of the user's: nothing is written back.
    const QSignalBlocker blocker(_ui->comboKeyring);
    _ui->comboKeyring->setCurrentKeyringId(keyringId);
}

void AccessPortConfig::updateKivoSecurityGroup(int portId)
{
    bool shown = false;
    bool enabled = false;
    // The counter starts as six 0xFF bytes, the placeholder shown when the port supplies no
    // counter.
    std::vector<unsigned char> counter(SendSeqCounterLength, 0xFF);
    const ConnectorPtr port = portId >= 0 ? MultiAccessPortManager::instance()->getPort(portId) : ConnectorPtr();
    if (port) {
        try {
            if (isTrue(*port, KivoSecuritySupportedKey)) {
                // The group shows only when the module supports it and the port has a client key
                // or a counter.
                shown = port->hasProperty(ClientKeyKey);
                if (port->hasProperty(NewSendSeqNumberKey)) {
                    shown = true;
                    // extract requires the value to hold exactly a byte vector; any other stored
                    // type throws, and the catch below keeps the placeholder.
                    counter = port->getProperty(NewSendSeqNumberKey).extract<std::vector<unsigned char>>();
                }
            }
        } catch (const Poco::Exception&) {
            // Neither the value nor the conversion's text (which may quote it) goes to the log.
            logger().warning(fmt::format("Port {}: the secure module settings cannot be read", portId));
        }
        // This check sits outside the try because the writes need an open port. The group is
        // enabled only for an open port, even when reading failed.
        enabled = isPortOpen(port);
    }
    _ui->groupKivoSecurity->setVisible(shown);
    _ui->groupKivoSecurity->setEnabled(enabled);
    // The client key edit is reset to sixteen 0xFF bytes on every update, never to the port's key.
    // The write button refuses exactly this pattern, so a new key must be typed after each
    // refresh.
    _ui->editClientKey->setBytes(std::vector<unsigned char>(ClientKeyLength, 0xFF));
    _ui->editSndSeqCounter->setBytes(counter);
    // The counter row is hidden on every update, after the group's visibility is set, so showing
    // the group never reveals it.
    for (QWidget* widget : {static_cast<QWidget*>(_ui->labelSndSeqCounter), static_cast<QWidget*>(_ui->editSndSeqCounter),
                            static_cast<QWidget*>(_ui->buttonWriteSndSeqCounter),
                            static_cast<QWidget*>(_ui->buttonSyncSeqCounter)})
        widget->hide();
}

void AccessPortConfig::writeSecurityBytes(const std::string& key, const std::vector<unsigned char>& bytes,
                                          const QString& context)
{
    try {
        // The entry is not checked here: the id goes straight to the manager. Whatever the lookup
        // or the write throws is shown with the caller's context.
        const int portId = currentData().toInt();
        MultiAccessPortManager::instance()->getPort(portId, true)->writeProperty(key, Poco::Dynamic::Var(bytes));
    } catch (...) {
        warnCurrentException(this, context);
    }
}

void AccessPortConfig::on_buttonWriteClientKey_clicked()
{
    const QString context = QStringLiteral("Write KIVO Client Key");
    const std::vector<unsigned char> key = _ui->editClientKey->bytes();
    // A key of only 0xFF bytes is what the edit shows before anything is entered: never a key to send.
    if (std::all_of(key.begin(), key.end(), [](unsigned char byte) { return byte == 0xFF; })) {
        try {
            // Throwing and catching at once routes the refusal through warnCurrentException, so it
            // appears like any other failure of this action, with the same context.
            throw Poco::InvalidArgumentException("Enter the new client key first: a key of only FF bytes is not written");
        } catch (...) {
            warnCurrentException(this, context);
        }
        return;
    }
    // No is the default button, so pressing Enter declines; any answer but Yes returns without
    // writing.
    if (UserDialogs::instance().question(this, QString::fromLatin1(QuestionTitle),
                                         tr("Write the new client key to the device?\nThe device accepts only this "
                                            "key afterwards."),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    writeSecurityBytes(NewClientKeyKey, key, context);
}

// Both counter buttons write the same key with the edit's bytes and differ only in their warning
// context. updateKivoSecurityGroup keeps their row hidden.
void AccessPortConfig::on_buttonWriteSndSeqCounter_clicked()
{
    writeSecurityBytes(NewSendSeqNumberKey, _ui->editSndSeqCounter->bytes(),
                       QStringLiteral("Write KIVO send sequence counter"));
}

void AccessPortConfig::on_buttonSyncSeqCounter_clicked()
{
    writeSecurityBytes(NewSendSeqNumberKey, _ui->editSndSeqCounter->bytes(),
                       QStringLiteral("Sync KIVO send sequence counter"));
}

void AccessPortConfig::setCurentKeyringProject(QString keyringId)
{
    // Nothing happens with no entry or with the prototype entry (-1).
    const QVariant data = currentData();
    if (!data.isValid() || data.toInt() < 0)
        return;
    try {
        const ConnectorPtr port = MultiAccessPortManager::instance()->getPort(data.toInt());
        // Ports without a keyring property, and ids the manager does not return, are skipped
        // silently; only a throwing lookup or write brings up a warning.
        if (port && port->hasProperty(keys::KeyringId))
            port->writeProperty(keys::KeyringId, keyringId.toStdString());
    } catch (...) {
        warnCurrentException(this, QStringLiteral("Set keyring project"));
    }
}

}  // namespace qcl
