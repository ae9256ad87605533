/*
 * Connects each manager signal to a lambda that appends one line, with this log as the connection
 * context. Signals emitted on other threads therefore reach the log queued and are appended on its
 * thread, in arrival order. Ids are written in decimal, and a failed open is reduced to its Poco
 * display text.
 */
#include "ManagerLog.h"

#include "connector/TagPacket.h"

#include <Poco/Exception.h>

namespace talvo::test {

ManagerLog::ManagerLog(qcl::MultiAccessPortManager& manager)
{
    using M = qcl::MultiAccessPortManager;
    // Every slot below writes through add, so all of them fill this log's lines.
    auto add = [this](const QString& line) { lines.append(line); };
    // Builds the slot for signals that carry only a port id: withId("closed") turns id 3 into
    // "closed 3".
    auto withId = [add](const char* name) { return [add, name](int id) { add(QStringLiteral("%1 %2").arg(name).arg(id)); }; };
    connect(&manager, &M::startShutdown, this, [add] { add("startShutdown"); });
    connect(&manager, &M::scanStarted, this, [add] { add("scanStarted"); });
    connect(&manager, &M::scanFinished, this, [add] { add("scanFinished"); });
    connect(&manager, &M::userPortAdded, this, withId("userPortAdded"));
    connect(&manager, &M::portRemoved, this, [add] { add("portRemoved"); });
    connect(&manager, &M::updated, this, [add] { add("updated"); });
    connect(&manager, &M::opening, this, withId("opening"));
    // opened is overloaded, so qOverload picks each form, and both forms are connected as separate
    // lines.
    connect(&manager, qOverload<int>(&M::opened), this, withId("opened"));
    connect(&manager, qOverload<int, bool>(&M::opened), this,
            [add](int id, bool isOpen) { add(QStringLiteral("opened %1 %2").arg(id).arg(isOpen ? "true" : "false")); });
    connect(&manager, &M::openFinished, this, [add](int id, std::exception_ptr failure) {
        QString result = QStringLiteral("ok");
        // A null exception_ptr logs "ok". A failure is rethrown only to read it, and only a
        // Poco::Exception is caught here.
        if (failure)
        {
            try
            {
                std::rethrow_exception(failure);
            }
            catch (const Poco::Exception& e)
            {
                result = QString::fromStdString(e.displayText());
            }
        }
        add(QStringLiteral("openFinished %1 %2").arg(id).arg(result));
    });
    connect(&manager, &M::closing, this, withId("closing"));
    connect(&manager, &M::closed, this, withId("closed"));
    connect(&manager, &M::terminated, this, withId("terminated"));
    connect(&manager, &M::propertyModified, this, withId("propertyModified"));
    connect(&manager, &M::packetIndication, this, [add](int id, PacketPtr packet, int direction) {
        QString what = QStringLiteral("data");
        // A tag packet is logged by its "qcl.telegram" property. Any other packet, and a null one,
        // logs "data".
        if (auto tag = std::dynamic_pointer_cast<vormek::connector::TagPacket>(packet))
        {
            vormek::utility::PropertyCollection properties;
            tag->toProperties(properties);
            what = QString::fromStdString(properties.getStringProperty("qcl.telegram"));
        }
        add(QStringLiteral("packet %1 %2 %3").arg(id).arg(direction).arg(what));
    });
}

}  // namespace talvo::test
