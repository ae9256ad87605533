/*
 * Default bodies of the editor hooks: loading, read-only and telegram properties do nothing, and
 * the expression is always empty.
 */
#include "filter/AbstractDetailFilterView.h"

namespace qcl {

void AbstractDetailFilterView::setExpression(const std::string&) {}

std::string AbstractDetailFilterView::expression() const
{
    return std::string();
}

void AbstractDetailFilterView::setTelegramProperties(vormek::utility::PropertyCollection&) {}

void AbstractDetailFilterView::setReadOnly(bool) {}

}  // namespace qcl
