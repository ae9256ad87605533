// A KNX address shown either as the three-part KnxAddressEdit (hex mode 0) or as one hexadecimal spin
// box for the whole 16-bit value (hex mode 1); both always hold the same address, and the one shown
// takes the focus given to the widget. The main window's
// individual-address field is an IndividualAddressSmallWidget; ModedKnxAddressWidget adds the mode
// choice. GUI thread only.
#pragma once

#include <QWidget>

namespace qcl {

class HexSpinBox;
class KnxAddressEdit;

class KnxAddressSmallWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KnxAddressSmallWidget(QWidget* parent = nullptr);

    unsigned short address() const;
    int addressType() const;
    void setAddressType(int type);
    int hexMode() const { return _hexMode; }
    // Shows the three-part edit (0) or the hex spin box (1); no signal, the address stays.
    void setHexMode(int mode);
    void setReadOnly(bool readOnly);

    KnxAddressEdit* addressEdit() const { return _addressEdit; }
    HexSpinBox* hexSpinBox() const { return _hexSpinBox; }

signals:
    void addressChanged(ushort address);

public slots:
    // The current address emits nothing; a new one is reported once.
    void setAddress(ushort address);
    void onDecAddressChanged(ushort address);
    void onHexAddressChanged(int value);

private:
    KnxAddressEdit* _addressEdit;
    HexSpinBox* _hexSpinBox;
    int _hexMode = 0;
};

class IndividualAddressSmallWidget : public KnxAddressSmallWidget
{
    Q_OBJECT

public:
    explicit IndividualAddressSmallWidget(QWidget* parent = nullptr) : KnxAddressSmallWidget(parent) {}
};

}  // namespace qcl
