// The perceived brightness of a colour, by which the filter list and the bus monitor table decide
// whether the text of a coloured row is written white (below 186) or in the view's own colour.
// A pure function, any thread.
#pragma once

#include <QColor>

namespace qcl {

// 0.587 green + 0.299 red + 0.114 blue of the 0-255 components, truncated: white 255, black 0,
// yellow 225, orange 173, gray 127.
int luminance(const QColor& color);

// Rows whose colour is darker than this get white text.
constexpr int LightTextLuminanceLimit = 186;

}  // namespace qcl
