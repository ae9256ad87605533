/*
 * Keeps an unsigned value between a minimum and a maximum and shows it in one of three modes
 * through the line edit. Typing arrives in onTextChanged, which stores an acceptable text at once
 * under keyboard tracking or else marks it pending; onEditingFinished then stores or refuses the
 * pending text. Every store goes through storeValue, which clamps, redraws through showValue and
 * signals only a real change. showValue sets _showing so the text it writes is not taken for
 * typing.
 */
#include "core/UIntSpinBox.h"

#include <QIntValidator>
#include <QLineEdit>
#include <QRegExp>

#include <algorithm>

namespace qcl {

UIntSpinBox::UIntSpinBox(QWidget* parent)
    : QAbstractSpinBox(parent), _percentValidator(new QIntValidator(0, 100, this))
{
    showValue();
    updateToolTip();
    connect(lineEdit(), &QLineEdit::textChanged, this, &UIntSpinBox::onTextChanged);
    connect(this, &QAbstractSpinBox::editingFinished, this, &UIntSpinBox::onEditingFinished);
}

void UIntSpinBox::setMinimum(uint minimum)
{
    _minimum = minimum;
    // A bound set past the other drags it along, e.g. maximum 10 and minimum set to 20 gives the
    // range 20 - 20.
    _maximum = std::max(_maximum, minimum);
    if (_value < minimum)
        storeValue(minimum);
    updateToolTip();
}

void UIntSpinBox::setMaximum(uint maximum)
{
    _maximum = maximum;
    _minimum = std::min(_minimum, maximum);
    if (_value > maximum)
        storeValue(maximum);
    updateToolTip();
}

void UIntSpinBox::setMode(unsigned int mode)
{
    _mode = mode;
    showValue();
}

void UIntSpinBox::setValue(uint value)
{
    storeValue(value);
}

QValidator::State UIntSpinBox::validate(QString& input, int& position) const
{
    switch (_mode) {
    case Hexadecimal:
        input = input.toUpper();
        [[fallthrough]];
    case Decimal:
        // Never Invalid: what was typed stays, and a text that is no value waits for the end of the
        // edit, which takes or refuses it.
        return refusalOf(input).isEmpty() ? QValidator::Acceptable : QValidator::Intermediate;
    case Percent:
        return _percentValidator->validate(input, position);
    default:
        return QValidator::Invalid;
    }
}

void UIntSpinBox::onTextChanged(QString text)
{
    // The text was written by showValue, not typed.
    if (_showing)
        return;
    if (keyboardTracking()) {
        int position = lineEdit()->cursorPosition();
        if (validate(text, position) == QValidator::Acceptable) {
            storeValue(valueFromText(text));
            return;
        }
    }
    // Without tracking, or with a text that is no value yet, the decision waits for the end of the
    // edit.
    _textPending = true;
}

void UIntSpinBox::onEditingFinished()
{
    // Nothing typed since the last store: the shown text already matches the value.
    if (!_textPending)
        return;
    const QString text = lineEdit()->text();
    const QString refusal = refusalOf(text);
    if (refusal.isEmpty()) {
        storeValue(valueFromText(text));
        return;
    }
    // The value stays; the text is put back to show it before the reason goes out.
    _textPending = false;
    showValue();
    emit refused(refusal);
}

void UIntSpinBox::stepBy(int steps)
{
    if (isReadOnly())
        return;
    if (_mode == Percent) {
        bool ok = false;
        // Percent steps move the shown percentage, not the value, and convert back, e.g. range
        // 0-200, "50" up one step: 51 percent gives 102.
        const long long percent = lineEdit()->text().toLongLong(&ok, 10);
        if (!ok)
            return;
        const long long moved = percent + static_cast<long long>(steps) * _singleStep;
        storeValue(valueFromPercent(std::clamp(moved, 0LL, 100LL)));
        return;
    }
    // Computed in long long so steps past either end of the unsigned range clamp rather than wrap.
    const long long moved = static_cast<long long>(_value) + static_cast<long long>(steps) * _singleStep;
    storeValue(static_cast<uint>(std::clamp(moved, static_cast<long long>(_minimum), static_cast<long long>(_maximum))));
}

QAbstractSpinBox::StepEnabled UIntSpinBox::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (isReadOnly())
        return enabled;
    if (_value > _minimum)
        enabled |= StepDownEnabled;
    if (_value < _maximum)
        enabled |= StepUpEnabled;
    return enabled;
}

void UIntSpinBox::storeValue(uint value)
{
    // The text always ends up showing the value, also when a percent is taken back to the value it
    // already had; only a real change is reported.
    _textPending = false;
    // Values from setValue and from percent conversions are clamped into the range here.
    const uint bounded = std::clamp(value, _minimum, _maximum);
    const bool changed = bounded != _value;
    _value = bounded;
    showValue();
    if (changed)
        emit valueChanged(_value);
}

void UIntSpinBox::showValue()
{
    const QString text = textFromValue(_value);
    if (lineEdit()->text() == text)
        return;
    // The shown text is not read back: in percent mode it would round the value.
    _showing = true;
    lineEdit()->setText(text);
    _showing = false;
}

void UIntSpinBox::updateToolTip()
{
    setToolTip(QStringLiteral("%1 - %2").arg(_minimum).arg(_maximum));
}

QString UIntSpinBox::textFromValue(uint value) const
{
    switch (_mode) {
    case Decimal:
        return QString::number(value, 10);
    case Hexadecimal:
        return QString::number(value, 16);
    case Percent: {
        // A range of one value always shows 0 percent, and the division below would be by zero.
        if (_maximum == _minimum)
            return QStringLiteral("0");
        // Rounded to the nearest percent, e.g. range 100-300, value 150: 50 * 100 / 200 = 25.
        const double percent = (static_cast<double>(value) - _minimum) * 100.0 / (static_cast<double>(_maximum) - _minimum);
        return QString::number(static_cast<unsigned int>(percent + 0.5) & 0xFFFF);
    }
    default:
        return QString();
    }
}

uint UIntSpinBox::valueFromText(const QString& text) const
{
    switch (_mode) {
    case Decimal:
        return text.toUInt(nullptr, 10);
    case Hexadecimal:
        return text.toUInt(nullptr, 16);
    case Percent:
        return valueFromPercent(text.toUInt(nullptr, 10) & 0xFFFF);
    default:
        return 0;
    }
}

QString UIntSpinBox::refusalOf(const QString& text) const
{
    // Percent text is screened by its validator instead, so no refusal is made in that mode.
    if (_mode != Decimal && _mode != Hexadecimal)
        return QString();
    const bool hexadecimal = _mode == Hexadecimal;
    // The bounds are named in the mode's digits, upper-case in hexadecimal, e.g. "0 - FFFFFFFF".
    const QString minimum = textFromValue(_minimum).toUpper();
    const QString maximum = textFromValue(_maximum).toUpper();
    if (text.isEmpty())
        return tr("A value within %1 - %2 is needed").arg(minimum, maximum);
    const QRegExp digits(hexadecimal ? QStringLiteral("[0-9A-Fa-f]+") : QStringLiteral("[0-9]+"));
    if (!digits.exactMatch(text))
        return hexadecimal ? tr("'%1' is not a hexadecimal number").arg(text)
                           : tr("'%1' is not a decimal number").arg(text);
    bool ok = false;
    const uint number = text.toUInt(&ok, hexadecimal ? 16 : 10);
    // Digits beyond the unsigned range do not read: they are outside every range.
    if (!ok || number < _minimum || number > _maximum)
        return tr("%1 is outside %2 - %3").arg(text, minimum, maximum);
    return QString();
}

uint UIntSpinBox::valueFromPercent(long long percent) const
{
    // Rounded to the nearest value, e.g. range 100-300 at 25 percent: 0.25 * 200 + 100 + 0.5 =
    // 150.5, read as 150.
    const double value = static_cast<double>(percent) / 100.0 * (static_cast<double>(_maximum) - _minimum) + _minimum + 0.5;
    // A percent above 100 typed by hand would leave the unsigned range.
    return static_cast<uint>(std::min(value, static_cast<double>(0xFFFFFFFFu)));
}

}  // namespace qcl
