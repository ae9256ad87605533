// Editor of a 16-bit KNX address in its three parts: an individual address as area.line.device
// (address type 0) or a group address as main/middle/sub (any other type). Three small spin boxes in
// one frame, which hands its focus to the first. It takes an address as users type it: digits, the
// separator ("." or "/") to the next part, whose digits the next ones replace, a "0" that cannot
// begin a longer number moves on by itself (a separator right after it is then taken as already
// typed), Backspace and the arrow keys across the parts, and a pasted whole address ("1.1.5",
// "1/2/3"). KnxAddressSmallWidget (KnxAddressSmallWidget.h) pairs it with a hex spin box. GUI thread
// only.
#pragma once

#include <QFrame>
#include <QSpinBox>

class QLabel;

namespace qcl {

// One part of the address.
class AddressEdit : public QSpinBox
{
    Q_OBJECT

public:
    explicit AddressEdit(QWidget* parent = nullptr) : QSpinBox(parent) {}

    using QSpinBox::lineEdit;
};

class KnxAddressEdit : public QFrame
{
    Q_OBJECT

public:
    explicit KnxAddressEdit(QWidget* parent = nullptr);

    unsigned short address() const { return _address; }
    int addressType() const { return _addressType; }
    // Sets the part ranges and separators of the type and shows the unchanged address; no signal.
    void setAddressType(int type);
    void setReadOnly(bool readOnly);

    // Parts 1 to 3; any other index throws Poco::Exception "Internal error: KnxAddressEdit unknown edit".
    AddressEdit* part(int index) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void addressChanged(ushort address);

public slots:
    // The current address changes nothing; a new one is shown and reported once.
    void setAddress(ushort address);
    void onValueChangedPart1(int value);
    void onValueChangedPart2(int value);
    void onValueChangedPart3(int value);

private:
    void onPartChanged(int index, int value);
    // Shows the address in the three parts without their reports.
    void refresh();
    bool handleKey(int index, QKeyEvent* event);
    bool handleSeparator(int index, bool afterAutomaticMove);
    // Takes a pasted text that holds a whole address; false for anything else.
    bool pasteAddress(const QString& text);
    void moveForward(int index);
    void moveBack(int index);

    AddressEdit* _parts[3];
    QLabel* _separators[2];
    unsigned short _address = 0x1101;
    int _addressType = 0;
    // The last key moved on to the next part by itself.
    bool _movedOn = false;
};

}  // namespace qcl
