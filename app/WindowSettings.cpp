#include "app/WindowSettings.h"

#include "core/HexText.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <QDataStream>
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

// The first field of saveGeometry's data: a tag, the format's version and the frame's rectangle.
constexpr quint32 SavedGeometryTag = 0x1D9D0CB;

}  // namespace

QRect savedFrameGeometry(const QByteArray& geometry)
{
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 tag = 0;
    quint16 majorVersion = 0;
    quint16 minorVersion = 0;
    QRect frame;
    stream >> tag >> majorVersion >> minorVersion >> frame;
    return stream.status() == QDataStream::Ok && tag == SavedGeometryTag ? frame : QRect();
}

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
    // restoreGeometry keeps room for a title bar of its own guess (20 px) above the window's
    // contents, whatever frame the window had: a window saved at the top of the screen (no title
    // bar without a window manager, or a frame at the edge) came back 20 px lower. Its frame goes
    // back where it was saved.
    const QRect saved = savedFrameGeometry(geometry);
    if (saved.isValid() && !(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        window.move(saved.topLeft());
    const QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frameNow = window.frameGeometry();
    const QRect fitted = fittedInto(frameNow, screen->availableGeometry());
    if (fitted == frameNow)
        return;
    window.resize(window.size() - (frameNow.size() - fitted.size()));
    window.move(fitted.topLeft());
}

}  // namespace talvo
