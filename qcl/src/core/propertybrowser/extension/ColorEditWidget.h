// ColorEditWidget: the in-place editor of a colour property: a swatch, the red, green and blue values
// and a "..." button that opens the standard colour dialog (no alpha channel; colour properties have
// no alpha here). The variant editor factory creates one per edited colour cell and connects it to
// the property. The dialog runs through a hook that tests replace. GUI thread only.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace qcl {

class ColorEditWidget : public QWidget
{
    Q_OBJECT

public:
    // Asks the user for a colour: start colour and parent; an invalid colour when cancelled.
    using ColorDialog = std::function<QColor(const QColor&, QWidget*)>;

    explicit ColorEditWidget(QWidget* parent = nullptr);

    QColor value() const { return _color; }
    // Replaces the standard colour dialog (tests); an empty function restores it.
    void setColorDialog(ColorDialog dialog);

    bool eventFilter(QObject* object, QEvent* event) override;

signals:
    void valueChanged(QColor value);

public slots:
    void setValue(QColor value);
    void buttonClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _color;
    QLabel* _swatch;
    QLabel* _text;
    QToolButton* _button;
    ColorDialog _dialog;
};

} // namespace qcl
