// The main window's settings: the per-user INI file (located by organisation and application name)
// that keeps "geometry" and "windowState", kept owner-only, the restored geometry kept within the
// screen, and the preset of the "Authorize Key" field. The preset is no part of the program: it
// comes from the user's INI file, else from the defaults file "talvo-defaults.ini" beside the
// program (written owner-only by the build), key "keys/authorizeKey" as hex text ("01 02 03 04");
// without either, or with a text that is not four hex bytes, it is FF FF FF FF. GUI thread.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

class QSettings;
class QWidget;

namespace talvo {

// The defaults file's name beside the program.
extern const char* const DefaultsFileName;

QByteArray presetAuthorizeKey(const QString& programFolder);

// Writes the settings out and narrows their file to the owner.
void saveOwnerOnly(QSettings& settings);

// The rectangle cut to the area's size where it is larger and moved inside it.
QRect fittedInto(const QRect& rect, const QRect& area);
// The frame's rectangle in data written by saveGeometry; an invalid rectangle for other data.
QRect savedFrameGeometry(const QByteArray& geometry);
// Restores a saved geometry (none or an unreadable one: the window stays as it is) with the frame
// where it was saved, and keeps the window within the available area of its screen: a geometry
// saved on a larger screen, or grown by a wide dock, does not come back wider than the screen.
void restoreGeometryWithinScreen(QWidget& window, const QByteArray& geometry);

}  // namespace talvo
