/*
 * Builds cell texts for the bus monitor table from a telegram's property collection, its timestamp
 * or its protocol name; each function reads only its arguments.
 */
#include "vormek/access/busmonitor/BusMonitorTexts.h"

#include "utility/LoggerFormatter.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>

namespace qcl {

QString telegramText(const vormek::utility::PropertyCollection& collection)
{
    std::string text;
    // A comment packet's own text wins over the frame bytes, and a collection with neither still
    // gets a text.
    if (collection.hasProperty("qcl.telegram"))
        text = collection.getProperty("qcl.telegram").extract<std::string>();
    else if (collection.hasProperty("frame.data"))
        text = vormek::utility::valueToString(collection.getProperty("frame.data"));
    else
        text = collection.toString();
    return QString::fromStdString(text);
}

QString timestampText(const Poco::Timestamp& timestamp)
{
    return QString::fromStdString(
        Poco::DateTimeFormatter::format(Poco::LocalDateTime(timestamp), "%Y-%m-%d %H:%M:%S %i"));
}

QString protocolIconPath(const QString& protocol)
{
    // These three protocols have pictures named after themselves; the host-security picture's file
    // name has an underscore where the protocol has a dot.
    if (protocol == QLatin1String("knx") || protocol == QLatin1String("tag") || protocol == QLatin1String("kivo"))
        return QStringLiteral(":/images/%1.png").arg(protocol);
    if (protocol == QLatin1String("kivo.host_security"))
        return QStringLiteral(":/images/kivo_host_security.png");
    return {};
}

}  // namespace qcl
