/*
 * Keeps the mode box and the small address widget's hex mode in step in both directions, and
 * passes the address through. With live update on, every address change is re-emitted at once;
 * with it off, an edit only sets _pending, and the destructor emits the final address once.
 */
#include "core/ModedKnxAddressWidget.h"

#include "core/KnxAddressSmallWidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

namespace qcl {

ModedKnxAddressWidget::ModedKnxAddressWidget(QWidget* parent)
    : QWidget(parent), _smallWidget(new KnxAddressSmallWidget(this)), _modeBox(new QComboBox(this))
{
    // The address part keeps a fixed size of at least 75 pixels, and the spacer takes up the
    // remaining width.
    _smallWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _smallWidget->setMinimumWidth(75);
    _modeBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _modeBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_smallWidget);
    layout->addWidget(_modeBox);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    connect(_modeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ModedKnxAddressWidget::onModeChanged);
    connect(_smallWidget, &KnxAddressSmallWidget::addressChanged, this, &ModedKnxAddressWidget::onAddressChanged);
    // A property tree that focuses the editor lets the user type the address at once.
    setFocusProxy(_smallWidget);
    // Blocking signals keeps filling the box from reaching onModeChanged; the current item then
    // follows the small widget's mode.
    const QSignalBlocker blocker(_modeBox);
    _modeBox->clear();
    _modeBox->addItem(tr("Dec"), 0);
    _modeBox->addItem(tr("Hex"), 1);
    _modeBox->setCurrentIndex(_modeBox->findData(_smallWidget->hexMode()));
}

ModedKnxAddressWidget::~ModedKnxAddressWidget()
{
    // This is the only place a deferred edit is reported, and at most once.
    if (!_liveUpdate && _pending) {
        _pending = false;
        emit addressChanged(address());
    }
}

unsigned short ModedKnxAddressWidget::address() const
{
    return _smallWidget->address();
}

void ModedKnxAddressWidget::setAddress(unsigned short address)
{
    _smallWidget->setAddress(address);
}

void ModedKnxAddressWidget::setAddressType(int type)
{
    _smallWidget->setAddressType(type);
}

void ModedKnxAddressWidget::setMode(int mode)
{
    const int index = _modeBox->findData(mode);
    if (index < 0)
        return;
    _modeBox->setCurrentIndex(index);
    // This call also covers the case where the chosen index was already current, when no index
    // change reaches onModeChanged.
    _smallWidget->setHexMode(mode);
}

void ModedKnxAddressWidget::setReadOnly(bool readOnly)
{
    _smallWidget->setReadOnly(readOnly);
    // A read-only widget also locks the mode choice.
    _modeBox->setEnabled(!readOnly);
}

void ModedKnxAddressWidget::onModeChanged(int index)
{
    if (index < 0)
        return;
    const int mode = _modeBox->itemData(index).toInt();
    // The mode is only passed on when it differs, so a change that started in the small widget
    // does not come back to it.
    if (mode != _smallWidget->hexMode())
        _smallWidget->setHexMode(mode);
}

void ModedKnxAddressWidget::onAddressChanged(ushort address)
{
    if (_liveUpdate) {
        _pending = false;
        emit addressChanged(address);
    } else {
        _pending = true;
    }
}

}  // namespace qcl
