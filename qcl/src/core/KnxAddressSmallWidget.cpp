/*
 * Shows one KNX address in one of two forms. Mode 0 uses the three-part editor and mode 1 a hex
 * spin box covering the full 16-bit range; the mode decides which is visible and which gets the
 * focus. Both widgets hold the same value: a change in either is reported with addressChanged and
 * copied into the other with its signals blocked, so it is neither reported twice nor bounced
 * back. address() and setAddress() work on the widget of the current mode.
 */
#include "core/KnxAddressSmallWidget.h"

#include "core/KnxAddressEdit.h"
#include "core/SpinBox.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace qcl {

KnxAddressSmallWidget::KnxAddressSmallWidget(QWidget* parent)
    : QWidget(parent), _addressEdit(new KnxAddressEdit(this)), _hexSpinBox(new HexSpinBox(this))
{
    _hexSpinBox->setRange(0, 0xFFFF);
    // Starts at the editor's default address, so both agree before any change.
    _hexSpinBox->setValue(_addressEdit->address());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_addressEdit);
    layout->addWidget(_hexSpinBox);
    connect(_addressEdit, &KnxAddressEdit::addressChanged, this, &KnxAddressSmallWidget::onDecAddressChanged);
    connect(_hexSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &KnxAddressSmallWidget::onHexAddressChanged);
    _addressEdit->setVisible(true);
    _hexSpinBox->setVisible(false);
    setFocusProxy(_addressEdit);
}

unsigned short KnxAddressSmallWidget::address() const
{
    // Only mode 1 reads the spin box; any other mode reads the editor.
    return _hexMode == 1 ? static_cast<unsigned short>(_hexSpinBox->value()) : _addressEdit->address();
}

int KnxAddressSmallWidget::addressType() const
{
    return _addressEdit->addressType();
}

void KnxAddressSmallWidget::setAddressType(int type)
{
    _addressEdit->setAddressType(type);
}

void KnxAddressSmallWidget::setHexMode(int mode)
{
    if (mode == _hexMode)
        return;
    _hexMode = mode;
    _addressEdit->setVisible(mode == 0);
    _hexSpinBox->setVisible(mode == 1);
    setFocusProxy(mode == 1 ? static_cast<QWidget*>(_hexSpinBox) : _addressEdit);
}

void KnxAddressSmallWidget::setReadOnly(bool readOnly)
{
    _addressEdit->setReadOnly(readOnly);
    _hexSpinBox->setReadOnly(readOnly);
}

void KnxAddressSmallWidget::setAddress(ushort address)
{
    // The chosen widget's own change signal then updates the other and reports the change; setting
    // the current value again emits nothing.
    if (_hexMode == 1)
        _hexSpinBox->setValue(address);
    else
        _addressEdit->setAddress(address);
}

void KnxAddressSmallWidget::onDecAddressChanged(ushort address)
{
    // Reported before the copy; the blocker keeps the spin box from reporting the same address a
    // second time.
    emit addressChanged(address);
    const QSignalBlocker blocker(_hexSpinBox);
    _hexSpinBox->setValue(address);
}

void KnxAddressSmallWidget::onHexAddressChanged(int value)
{
    // The spin box's range already keeps the value within 0..0xFFFF, so the mask changes nothing
    // there.
    const auto address = static_cast<unsigned short>(value & 0xFFFF);
    emit addressChanged(address);
    const QSignalBlocker blocker(_addressEdit);
    _addressEdit->setAddress(address);
}

}  // namespace qcl
