#include "app/WindowSettings.h"

#include "core/HexText.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace talvo {

const char* const DefaultsFileName = "talvo-defaults.ini";

namespace {

const char* const AuthorizeKeyName = "keys/authorizeKey";
constexpr int KeyLength = 4;

Poco::Logger& logger()
{
    return Poco::Logger::get("talvo.WindowSettings");
}

// The key of one settings file; empty when it has none or an unreadable one (never logged: it is a key).
QByteArray keyIn(const QSettings& settings)
{
    if (!settings.contains(AuthorizeKeyName))
        return {};
    try {
        const QByteArray key = qcl::hexToByteArray(settings.value(AuthorizeKeyName).toString(), QStringLiteral(" "));
        if (key.size() == KeyLength)
            return key;
    } catch (const Poco::Exception&) {
    }
    logger().error(fmt::format("{} in {} is not {} hex bytes; it is left out", AuthorizeKeyName,
                               settings.fileName().toStdString(), KeyLength));
    return {};
}

}  // namespace

QByteArray presetAuthorizeKey(const QString& programFolder)
{
    QByteArray key = keyIn(QSettings());
    if (key.isEmpty())
        key = keyIn(QSettings(QDir(programFolder).filePath(DefaultsFileName), QSettings::IniFormat));
    return key.isEmpty() ? QByteArray(KeyLength, '\xFF') : key;
}

void saveOwnerOnly(QSettings& settings)
{
    settings.sync();
    if (QFile::exists(settings.fileName()))
        QFile::setPermissions(settings.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

QRect fittedInto(const QRect& rect, const QRect& area)
{
    QRect fitted(rect.topLeft(), rect.size().boundedTo(area.size()));
    fitted.moveLeft(qBound(area.left(), fitted.left(), area.right() - fitted.width() + 1));
    fitted.moveTop(qBound(area.top(), fitted.top(), area.bottom() - fitted.height() + 1));
    return fitted;
}

void restoreGeometryWithinScreen(QWidget& window, const QByteArray& geometry)
{
    if (geometry.isEmpty() || !window.restoreGeometry(geometry))
        return;
    const QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect fitted = fittedInto(window.geometry(), screen->availableGeometry());
    if (fitted != window.geometry())
        window.setGeometry(fitted);
}

}  // namespace talvo
