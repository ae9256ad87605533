/*
 * A colour value editor: a swatch and a text showing the colour, and a button that asks a
 * replaceable dialog function for a new one. setValue only updates the display and never emits; a
 * different, valid colour picked through the button updates the display and emits valueChanged.
 * Focus goes to the button, whose Escape, Enter and Return keys are filtered out.
 */
#include "core/propertybrowser/extension/ColorEditWidget.h"

#include "core/propertybrowser/QtPropertyBrowserUtils.h"

#include <QApplication>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QStyleOption>
#include <QToolButton>

namespace qcl {

namespace {

QColor askStandardDialog(const QColor& start, QWidget* parent)
{
    return QColorDialog::getColor(start, parent, QString(), QColorDialog::ColorDialogOptions());
}

} // namespace

ColorEditWidget::ColorEditWidget(QWidget* parent)
    : QWidget(parent), _swatch(new QLabel), _text(new QLabel), _button(new QToolButton), _dialog(askStandardDialog)
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    // The four pixel margin sits before the swatch, on the left or right by layout direction.
    if (QApplication::layoutDirection() == Qt::LeftToRight)
        layout->setContentsMargins(4, 0, 0, 0);
    else
        layout->setContentsMargins(0, 0, 4, 0);
    layout->addWidget(_swatch);
    layout->addWidget(_text);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Ignored));
    layout->addWidget(_button);

    _button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    _button->setFixedWidth(20);
    _button->setText(tr("..."));
    // Focus given to the widget is passed to the button, and the widget takes the button's focus
    // policy.
    setFocusProxy(_button);
    setFocusPolicy(_button->focusPolicy());
    _button->installEventFilter(this);
    connect(_button, &QToolButton::clicked, this, &ColorEditWidget::buttonClicked);

    _swatch->setPixmap(QtPropertyBrowserUtils::brushValuePixmap(QBrush(_color)));
    _text->setText(QtPropertyBrowserUtils::colorValueText(_color));
}

void ColorEditWidget::setColorDialog(ColorDialog dialog)
{
    // A null function falls back to the standard dialog, so _dialog is always callable.
    _dialog = dialog ? std::move(dialog) : ColorDialog(askStandardDialog);
}

void ColorEditWidget::setValue(QColor value)
{
    // An equal colour leaves the display untouched.
    if (value == _color)
        return;
    _color = value;
    _swatch->setPixmap(QtPropertyBrowserUtils::brushValuePixmap(QBrush(value)));
    _text->setText(QStringLiteral(" [%1, %2, %3 ]").arg(value.red()).arg(value.green()).arg(value.blue()));
}

void ColorEditWidget::buttonClicked()
{
    const QColor chosen = _dialog(_color, this);
    // An invalid colour, which QColorDialog returns on cancel, or the same colour changes nothing
    // and emits nothing.
    if (!chosen.isValid() || chosen == _color)
        return;
    setValue(chosen);
    emit valueChanged(_color);
}

bool ColorEditWidget::eventFilter(QObject* object, QEvent* event)
{
    if (object == _button && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Enter:
        case Qt::Key_Return:
            // Returning true keeps these keys from the button; left unaccepted, they pass on to
            // the parent widgets.
            event->ignore();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(object, event);
}

void ColorEditWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Draws the style's plain widget primitive so style sheet backgrounds apply to this QWidget
    // subclass.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace qcl
