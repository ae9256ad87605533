/*
 * Wraps a UIntSpinBox and a mode box that lists only the modes the spin box allows, forwarding
 * values, mode choices and refusals as the wrapper's own signals. The mode box is rebuilt with its
 * signals blocked whenever the allowed modes change, and a mode chosen in either place reaches the
 * spin box only when it differs from the spin box's current mode.
 */
#include "core/ModedSpinBox.h"

#include "core/UIntSpinBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace qcl {

ModedSpinBox::ModedSpinBox(QWidget* parent)
    : QWidget(parent), _spinBox(new UIntSpinBox(this)), _modeBox(new QComboBox(this))
{
    _spinBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _modeBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _modeBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_spinBox);
    layout->addWidget(_modeBox);
    connect(_modeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ModedSpinBox::onModeChanged);
    connect(_spinBox, &UIntSpinBox::valueChanged, this, &ModedSpinBox::onValueChanged);
    connect(_spinBox, &UIntSpinBox::refused, this, &ModedSpinBox::refused);
    // The box is filled after the connections, but its signals stay blocked while it fills.
    fillModeBox();
}

uint ModedSpinBox::value() const
{
    return _spinBox->value();
}

void ModedSpinBox::setMinimum(uint minimum)
{
    _spinBox->setMinimum(minimum);
}

void ModedSpinBox::setMaximum(uint maximum)
{
    _spinBox->setMaximum(maximum);
}

void ModedSpinBox::setSingleStep(int step)
{
    if (step >= 0)
        _spinBox->setSingleStep(static_cast<uint>(step));
}

void ModedSpinBox::setMode(unsigned int mode)
{
    const int index = _modeBox->findData(mode);
    if (index < 0)
        return;
    _modeBox->setCurrentIndex(index);
    if (_spinBox->mode() != mode)
        _spinBox->setMode(mode);
    // modeChanged is emitted even when the mode was already current.
    emit modeChanged(mode);
}

void ModedSpinBox::setModes(unsigned int modes)
{
    _spinBox->setModes(modes);
    // The box is refilled so that it offers only the new set of modes.
    fillModeBox();
}

void ModedSpinBox::setReadOnly(bool readOnly)
{
    _spinBox->setReadOnly(readOnly);
}

void ModedSpinBox::setKeyboardTracking(bool tracking)
{
    _spinBox->setKeyboardTracking(tracking);
}

void ModedSpinBox::setValue(uint newValue)
{
    _spinBox->setValue(newValue);
}

void ModedSpinBox::onModeChanged(int index)
{
    if (index < 0)
        return;
    const unsigned int mode = _modeBox->itemData(index).toUInt();
    if (mode != _spinBox->mode())
        _spinBox->setMode(mode);
    emit modeChanged(mode);
}

void ModedSpinBox::onValueChanged(uint value)
{
    // The value is wrapped in a QVariant holding an unsigned int.
    emit valueChanged(QVariant::fromValue(value));
}

void ModedSpinBox::fillModeBox()
{
    const QSignalBlocker blocker(_modeBox);
    _modeBox->clear();
    // QT_TR_NOOP only marks the texts for translation; tr translates them when the items are
    // added.
    const std::pair<unsigned int, const char*> entries[] = {
        {UIntSpinBox::Decimal, QT_TR_NOOP("Dec")},
        {UIntSpinBox::Hexadecimal, QT_TR_NOOP("Hex")},
        {UIntSpinBox::Percent, QT_TR_NOOP("%")},
    };
    for (const auto& [mode, text] : entries) {
        // The modes are bit flags, and each one set in modes() gets an item. With only Decimal and
        // Hexadecimal set, two items appear and the box is enabled.
        if (_spinBox->modes() & mode)
            _modeBox->addItem(tr(text), mode);
    }
    // A current mode that is not offered leaves the box with no current item.
    _modeBox->setCurrentIndex(_modeBox->findData(_spinBox->mode()));
    // With a single mode there is nothing to choose, so the box is disabled.
    _modeBox->setEnabled(_modeBox->count() > 1);
}

}  // namespace qcl
