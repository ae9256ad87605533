/*
 * Shows one port's properties as an editable tree and writes edits back to the port. setAccessPort
 * builds the rows from the port's keys, applies limits from the setting rules, and marks rows
 * read-only by their writeable mode and the port's open state; updateReadOnly can be run again
 * when that state changes. An edit is first checked by portSettingRefusal, then written. A refusal
 * or a failing write goes through refuse, which queues a warning and a reset of the row to the
 * port's value. The port is held weakly, so every handler does nothing once it is gone.
 */
#include "vormek/access/connection/AccessPortPropertyBrowsers.h"

#include "core/ExceptionMessage.h"
#include "core/UserDialogs.h"
#include "core/propertybrowser/extension/VariantPropertyManager.h"
#include "utility/PropertyAttributes.h"
#include "vormek/access/connection/MultiAccessPortManager.h"
#include "vormek/access/connection/PortSettingRules.h"

#include <QCoreApplication>

#include <string>
#include <vector>

namespace qcl {

namespace {

// Bits of a property's writeable mode: 1 allows edits while the port is closed, 2 while it is
// open. AlwaysEditable is the default when the mode cannot be read.
constexpr unsigned int EditableWhileClosed = 1;
constexpr unsigned int EditableWhileOpen = 2;
constexpr unsigned int AlwaysEditable = EditableWhileClosed | EditableWhileOpen;

const char* const TranslationContext = "LanguageTranslation";

// Switches the widget's updates off for its lifetime, also when the rebuild throws.
class UpdatesPause
{
public:
    explicit UpdatesPause(QWidget& widget) : _widget(widget) { _widget.setUpdatesEnabled(false); }
    ~UpdatesPause() { _widget.setUpdatesEnabled(true); }
    UpdatesPause(const UpdatesPause&) = delete;
    UpdatesPause& operator=(const UpdatesPause&) = delete;

private:
    QWidget& _widget;
};

// The row's name in messages: its description, else the key.
QString nameOf(const vormek::connector::Connector& port, const std::string& key)
{
    try {
        return QString::fromStdString(vormek::utility::getDescription(port, key, key));
    } catch (...) {
        return QString::fromStdString(key);
    }
}

}  // namespace

AccessPortPropertyBrowsers::AccessPortPropertyBrowsers(QWidget* parent) : PropertyTreeWidget(parent)
{
    connect(this, &PropertyCollectionWidget::propertyChanged, this, &AccessPortPropertyBrowsers::onPropertyChanged);
    connect(this, &PropertyCollectionWidget::propertyRefused, this, &AccessPortPropertyBrowsers::onPropertyRefused);
    setLiveUpdate(false);
}

AccessPortPropertyBrowsers::~AccessPortPropertyBrowsers() = default;

void AccessPortPropertyBrowsers::setAccessPort(const ConnectorPtr& port)
{
    // The port is stored even when null, so handlers stop acting on the old port, but the old rows
    // stay in the tree.
    _port = port;
    if (!port)
        return;
    // Updates stay off until the rebuild ends or throws, so the tree is never painted half-built.
    UpdatesPause pause(*this);
    updateValues(*port);
    std::vector<std::string> keys;
    port->getKeys(keys);
    setPropertyCollection(keys, std::string(), std::string());
    applySettingRanges(keys);
    updateReadOnly();
    collapseAll();
}

void AccessPortPropertyBrowsers::updateReadOnly()
{
    const ConnectorPtr port = _port.lock();
    if (!port)
        return;
    const bool open = isPortOpen(port);
    std::vector<std::string> keys;
    port->getKeys(keys);
    for (const std::string& key : keys) {
        // Read-only keys and keys without a mode attribute are skipped, so they keep the state the
        // collection gave them.
        if (!vormek::utility::hasPropertyAttribute(*port, key, "writeable_mode") || vormek::utility::isReadOnly(*port, key))
            continue;
        const auto mode = static_cast<unsigned int>(vormek::utility::getWriteableMode(*port, key, AlwaysEditable));
        // Example: mode 1 on an open port gives 1 & 2 = 0, so the row becomes read-only; after
        // closing, 1 & 1 = 1 makes it editable again.
        const bool editable = (mode & (open ? EditableWhileOpen : EditableWhileClosed)) != 0;
        setPropertyReadOnly(key, !editable);
    }
}

void AccessPortPropertyBrowsers::applySettingRanges(const std::vector<std::string>& keys)
{
    for (const std::string& key : keys) {
        const auto range = portSettingRange(key);
        // A row is looked up only for keys that have a rule; a rule without a matching row is
        // skipped.
        QtProperty* row = range ? property(key) : nullptr;
        if (!row)
            continue;
        propertyManager()->setAttribute(row, QStringLiteral("minimum"), range->minimum);
        propertyManager()->setAttribute(row, QStringLiteral("maximum"), range->maximum);
    }
}

void AccessPortPropertyBrowsers::onPropertyChanged(QString propertyId)
{
    const ConnectorPtr port = _port.lock();
    if (!port)
        return;
    const std::string key = propertyId.toStdString();
    try {
        const Poco::Dynamic::Var edited = value(key);
        // A non-empty text from the rules means the value is refused and never written to the
        // port.
        const QString refusal = portSettingRefusal(key, edited);
        if (!refusal.isEmpty()) {
            onPropertyRefused(propertyId, refusal);
            return;
        }
        port->writeProperty(key, edited);
    } catch (...) {
        // callerText reads the port again for the row's name; nameOf catches its own failures, so
        // this message can always be built.
        refuse(propertyId, currentExceptionMessage(callerText(*port, key)));
    }
}

void AccessPortPropertyBrowsers::onPropertyRefused(QString propertyId, QString reason)
{
    const ConnectorPtr port = _port.lock();
    if (!port)
        return;
    refuse(propertyId, QStringLiteral("%1:\n%2").arg(callerText(*port, propertyId.toStdString()), reason));
}

QString AccessPortPropertyBrowsers::callerText(const vormek::connector::Connector& port, const std::string& key) const
{
    return tr("The '%1' could not write").arg(nameOf(port, key));
}

void AccessPortPropertyBrowsers::refuse(const QString& propertyId, const QString& message)
{
    // Both calls are queued, so the box and the reset run after the editor's change handling
    // returns. The warning is shown first, then the row is reset.
    QMetaObject::invokeMethod(this, "showErrorMessage", Qt::QueuedConnection, Q_ARG(QString, message));
    QMetaObject::invokeMethod(this, "resetProperty", Qt::QueuedConnection, Q_ARG(QString, propertyId));
}

void AccessPortPropertyBrowsers::showErrorMessage(QString message)
{
    UserDialogs::instance().warning(this, QCoreApplication::translate(TranslationContext, "Exception"), message,
                                    QMessageBox::Ok);
}

void AccessPortPropertyBrowsers::resetProperty(QString propertyId)
{
    const ConnectorPtr port = _port.lock();
    if (!port)
        return;
    const std::string key = propertyId.toStdString();
    try {
        const Poco::Dynamic::Var current = port->getProperty(key);
        // Enum rows hold the index of the value within the enum rather than the value itself, so
        // the port's value is converted to that index.
        if (vormek::utility::hasEnum(*port, key))
            setValue(key, static_cast<unsigned int>(
                              vormek::utility::getEnumIndex(*port, key, current.convert<unsigned int>())));
        else
            setValue(key, current);
    } catch (...) {
        // If the read fails, the row keeps the refused value and the warning has no context.
        warnCurrentException(this);
    }
}

}  // namespace qcl
