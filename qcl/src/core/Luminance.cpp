#include "core/Luminance.h"

namespace qcl {

int luminance(const QColor& color)
{
    double value = 0.587 * color.green() + 0.299 * color.red();
    value += 0.114 * color.blue();
    return static_cast<int>(value);
}

}  // namespace qcl
