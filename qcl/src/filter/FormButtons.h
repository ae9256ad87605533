// The tool buttons of the filter forms: text beside the icon, raised only under the mouse.
// GUI thread only.
#pragma once

class QString;
class QToolButton;
class QWidget;

namespace qcl {

QToolButton* makeFormToolButton(QWidget* parent, const char* objectName, const QString& text, const char* icon);

}  // namespace qcl
