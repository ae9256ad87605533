/*
 * Makes a QSpinBox read and write its value in base 10 or 16: a regular-expression validator
 * screens the characters of the base, then validate checks the number against the range.
 */
#include "core/SpinBox.h"

namespace qcl {

namespace {

QRegExp expressionOf(int hexMode)
{
    return QRegExp(hexMode == 1 ? QStringLiteral("[0-9A-Fa-f]{1,}") : QStringLiteral("[0-9]{1,}"));
}

}  // namespace

SpinBox::SpinBox(QWidget* parent) : QSpinBox(parent)
{
    // _hexMode starts at 1, so this call really switches to decimal.
    setHexMode(0);
}

void SpinBox::setHexMode(int mode)
{
    if (mode == _hexMode)
        return;
    _hexMode = mode;
    // The value is read before the validator changes and set again after, so it survives the
    // change of base.
    const int current = value();
    _validator.setRegExp(expressionOf(mode));
    setValue(current);
}

QValidator::State SpinBox::validate(QString& input, int& position) const
{
    const QValidator::State state = _validator.validate(input, position);
    if (state != QValidator::Acceptable)
        return state;
    if (_hexMode == 1)
        input = input.toUpper();
    bool ok = false;
    const int number = input.toInt(&ok, base());
    // Too large or unreadable is refused, since more digits only grow it; too small waits for
    // more, e.g. range 0x10-0xFF: "F" is Intermediate, "FFF" Invalid.
    if (!ok || number > maximum())
        return QValidator::Invalid;
    return number < minimum() ? QValidator::Intermediate : QValidator::Acceptable;
}

int SpinBox::valueFromText(const QString& text) const
{
    return text.toInt(nullptr, base());
}

QString SpinBox::textFromValue(int value) const
{
    return QString::number(value, base());
}

HexSpinBox::HexSpinBox(QWidget* parent) : SpinBox(parent)
{
    setHexMode(1);
}

}  // namespace qcl
