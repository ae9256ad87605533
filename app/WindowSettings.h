// The main window's settings: the per-user INI file (located by organisation and application name)
// that keeps "geometry" and "windowState", kept owner-only, and the preset of the "Authorize Key"
// field. The preset is no part of the program: it comes from the user's INI file, else from the
// defaults file "talvo-defaults.ini" beside the program (written owner-only by the build), key
// "keys/authorizeKey" as hex text ("01 02 03 04"); without either, or with a text that is not
// four hex bytes, it is FF FF FF FF. GUI thread.
#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

namespace talvo {

// The defaults file's name beside the program.
extern const char* const DefaultsFileName;

QByteArray presetAuthorizeKey(const QString& programFolder);

// Writes the settings out and narrows their file to the owner.
void saveOwnerOnly(QSettings& settings);

}  // namespace talvo
