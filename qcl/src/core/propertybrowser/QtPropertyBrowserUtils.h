// Pictures and texts of values that the property browser and the colour editors share: the swatch
// of a brush, the text of a colour, the check-box picture of a bool. GUI thread only.
#pragma once

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace QtPropertyBrowserUtils {

// A 16 × 16 swatch painted with the brush over a checkerboard, so transparency shows.
QPixmap brushValuePixmap(const QBrush& brush);
// "[red, green, blue] (alpha)".
QString colorValueText(const QColor& color);
// The style's check-box indicator, checked or not.
QIcon checkBoxIcon(bool checked);

} // namespace QtPropertyBrowserUtils
