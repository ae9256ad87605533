/*
 * Draws small pictures and texts that show a value: a brush over a checkerboard, a colour as
 * numbers, and a check-box indicator drawn by the application style. Each function paints into a
 * fresh image or pixmap and returns it.
 */
#include "core/propertybrowser/QtPropertyBrowserUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace QtPropertyBrowserUtils {

QPixmap brushValuePixmap(const QBrush& brush)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    QPainter painter(&image);
    // Source mode writes the grey base and white squares as they are. The brush then blends over
    // them, so at alpha 128 both shades show through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, image.width(), image.height(), Qt::lightGray);
    painter.fillRect(0, 0, 8, 8, Qt::white);
    painter.fillRect(8, 8, 8, 8, Qt::white);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(0, 0, image.width(), image.height(), brush);
    painter.end();
    return QPixmap::fromImage(image);
}

QString colorValueText(const QColor& color)
{
    // QColor(255, 128, 0) gives "[255, 128, 0] (255)".
    return QCoreApplication::translate("QtPropertyBrowserUtils", "[%1, %2, %3] (%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QIcon checkBoxIcon(bool checked)
{
    QStyleOptionButton option;
    option.state |= (checked ? QStyle::State_On : QStyle::State_Off) | QStyle::State_Enabled;
    // Needs a QApplication. The indicator size comes from the style, so the icon differs between
    // styles.
    const QStyle* style = QApplication::style();
    const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, &option);
    const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, &option);
    option.rect = QRect(0, 0, width, height);
    QPixmap pixmap(width, height);
    // The transparent fill leaves only the indicator visible.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    painter.end();
    return QIcon(pixmap);
}

} // namespace QtPropertyBrowserUtils
