/*
 * Moves the check box and the decoration of an item-view cell to where the model's alignment roles
 * put them, within the whole cell rather than the base style's sub-rectangle. The focus rectangle
 * of such a cell takes the whole cell when either role is set. Every other element, and every
 * option that is not a view item, keeps the base style's rectangle.
 */
#include "app/CenteredBoxProxyStyle.h"

#include "app/ConfigurationModel.h"

#include <QStyleOptionViewItem>

namespace talvo {

namespace {

// A role that is null or not a number leaves the base rectangle; otherwise the base size is
// aligned within option.rect, following the layout direction.
QRect aligned(const QRect& base, const QVariant& alignment, const QStyleOptionViewItem& option)
{
    bool isNumber = false;
    const int flags = alignment.toInt(&isNumber);
    if (alignment.isNull() || !isNumber)
        return base;
    return QStyle::alignedRect(option.direction, Qt::Alignment(flags), base.size(), option.rect);
}

}  // namespace

QRect CenteredBoxProxyStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    const QRect base = QProxyStyle::subElementRect(element, option, widget);
    if (element != SE_ItemViewItemCheckIndicator && element != SE_ItemViewItemDecoration
        && element != SE_ItemViewItemFocusRect)
        return base;
    const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
    if (!item || item->version <= 3 || item->type != QStyleOption::SO_ViewItem)
        return base;
    const QVariant checkAlignment = item->index.data(ConfigurationModel::CheckAlignmentRole);
    const QVariant decorationAlignment = item->index.data(ConfigurationModel::DecorationAlignmentRole);
    if (element == SE_ItemViewItemCheckIndicator)
        return aligned(base, checkAlignment, *item);
    if (element == SE_ItemViewItemDecoration)
        return aligned(base, decorationAlignment, *item);
    // The focus frame: the whole cell when the model aligns either the check box or the
    // decoration.
    return checkAlignment.isNull() && decorationAlignment.isNull() ? base : item->rect;
}

}  // namespace talvo
