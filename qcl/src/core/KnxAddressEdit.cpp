/*
 * Edits a KNX address through three spin boxes that hold its parts, with _address as the single
 * source of truth. A part's change rebuilds the whole address from that part's new value and the
 * other two parts taken from _address. setAddress then shows the result in all three parts with
 * their signals blocked and reports it once. An event filter on each part turns separators, a
 * leading zero, Backspace, the arrows and a paste into moves between parts before the spin box
 * sees the key.
 */
#include "core/KnxAddressEdit.h"

#include "knx/AddressText.h"

#include <Poco/Exception.h>

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <utility>

namespace qcl {

namespace {

bool isGroup(int type)
{
    return type != 0;
}

// Part 3 is read with getDevice for both kinds of address; parts 1 and 2 use the group or the
// individual getters.
unsigned int partOf(int type, unsigned int address, int index)
{
    if (index == 3)
        return vormek::knx::getDevice(address);
    if (isGroup(type))
        return index == 1 ? vormek::knx::getMainGroup(address) : vormek::knx::getMiddleGroup(address);
    return index == 1 ? vormek::knx::getArea(address) : vormek::knx::getLine(address);
}

unsigned short makeAddress(int type, unsigned int part1, unsigned int part2, unsigned int part3)
{
    return static_cast<unsigned short>(isGroup(type) ? vormek::knx::makeGroupAddress(part1, part2, part3)
                                                     : vormek::knx::makeIndividualAddress(part1, part2, part3));
}

}  // namespace

KnxAddressEdit::KnxAddressEdit(QWidget* parent) : QFrame(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setMaximumSize(100, 20);
    setStyleSheet(QStringLiteral("background: white"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        AddressEdit* edit = new AddressEdit(this);
        edit->setFrame(false);
        // The third part is wider because its range reaches 255, three digits, while the first two
        // stay at two digits or fewer (at most 31).
        edit->setMaximumWidth(i == 2 ? 25 : 20);
        edit->setAlignment(Qt::AlignCenter);
        edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
        if (i == 2)
            edit->setContentsMargins(0, 0, 0, 0);
        // Each part's events pass through eventFilter first, so handleKey can consume a key before
        // the spin box handles it.
        edit->installEventFilter(this);
        _parts[i] = edit;
        layout->addWidget(edit);
        if (i < 2) {
            _separators[i] = new QLabel(this);
            _separators[i]->setAlignment(Qt::AlignCenter);
            _separators[i]->setContentsMargins(0, 0, 0, 0);
            _separators[i]->setFixedWidth(6);
            layout->addWidget(_separators[i]);
        }
    }
    connect(_parts[0], QOverload<int>::of(&QSpinBox::valueChanged), this, &KnxAddressEdit::onValueChangedPart1);
    connect(_parts[1], QOverload<int>::of(&QSpinBox::valueChanged), this, &KnxAddressEdit::onValueChangedPart2);
    connect(_parts[2], QOverload<int>::of(&QSpinBox::valueChanged), this, &KnxAddressEdit::onValueChangedPart3);
    setFocusProxy(_parts[0]);
    // Called last because it needs the parts and separators built; it sets the ranges and shows
    // the default _address through refresh.
    setAddressType(_addressType);
}

AddressEdit* KnxAddressEdit::part(int index) const
{
    if (index < 1 || index > 3)
        throw Poco::Exception("Internal error: KnxAddressEdit unknown edit", 0);
    return _parts[index - 1];
}

void KnxAddressEdit::setAddressType(int type)
{
    _addressType = type;
    const QString separator = isGroup(type) ? QStringLiteral("/") : QStringLiteral(".");
    for (QLabel* label : _separators)
        label->setText(separator);
    {
        // Narrowing a range clamps the value, for example from 20 to 15 when switching from group
        // to individual. Unblocked, that clamp would rebuild _address from the clamped part. Part
        // 3 keeps 0..255 in both types, so it never clamps.
        const QSignalBlocker blocker1(_parts[0]);
        const QSignalBlocker blocker2(_parts[1]);
        _parts[0]->setRange(0, isGroup(type) ? 31 : 15);
        _parts[1]->setRange(0, isGroup(type) ? 7 : 15);
        _parts[2]->setRange(0, 255);
    }
    refresh();
}

void KnxAddressEdit::setReadOnly(bool readOnly)
{
    for (AddressEdit* edit : _parts)
        edit->setReadOnly(readOnly);
}

void KnxAddressEdit::setAddress(ushort address)
{
    // Returning early when the value is unchanged keeps signal round trips, such as those through
    // KnxAddressSmallWidget, from reporting the same address again.
    if (address == _address)
        return;
    _address = address;
    refresh();
    emit addressChanged(_address);
}

void KnxAddressEdit::onValueChangedPart1(int value)
{
    onPartChanged(1, value);
}

void KnxAddressEdit::onValueChangedPart2(int value)
{
    onPartChanged(2, value);
}

void KnxAddressEdit::onValueChangedPart3(int value)
{
    onPartChanged(3, value);
}

void KnxAddressEdit::onPartChanged(int index, int value)
{
    unsigned int parts[3];
    for (int i = 1; i <= 3; ++i)
        parts[i - 1] = i == index ? static_cast<unsigned int>(value) : partOf(_addressType, _address, i);
    setAddress(makeAddress(_addressType, parts[0], parts[1], parts[2]));
}

void KnxAddressEdit::refresh()
{
    for (int i = 1; i <= 3; ++i) {
        // Blocked so that showing the value does not come back through onPartChanged.
        const QSignalBlocker blocker(part(i));
        part(i)->setValue(static_cast<int>(partOf(_addressType, _address, i)));
    }
}

bool KnxAddressEdit::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 1; i <= 3; ++i) {
        if (watched != part(i))
            continue;
        if (event->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
            // A click into a part selects it, as a tab does, once the click itself is through.
            QTimer::singleShot(0, part(i)->lineEdit(), &QLineEdit::selectAll);
            // Returning false lets the part still receive its focus event.
            return false;
        }
        // Only key presses are filtered; a true result from handleKey consumes the key.
        if (event->type() != QEvent::KeyPress)
            return false;
        return handleKey(i, static_cast<QKeyEvent*>(event));
    }
    return QFrame::eventFilter(watched, event);
}

bool KnxAddressEdit::handleKey(int index, QKeyEvent* event)
{
    // Reads and clears the flag in one step, so only the very next key sees the automatic move.
    const bool afterAutomaticMove = std::exchange(_movedOn, false);
    if (event->matches(QKeySequence::Paste))
        return pasteAddress(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    QLineEdit* edit = part(index)->lineEdit();
    const QString text = edit->text();
    const bool wholeSelected = edit->hasSelectedText() && edit->selectedText() == text;
    const bool atStart = edit->cursorPosition() == 0 && !edit->hasSelectedText();
    // With a selection, "from the start" means the selection begins at 0; without one, it means
    // the cursor sits at 0.
    const bool fromStart = edit->hasSelectedText() ? edit->selectionStart() == 0 : atStart;
    const bool atEnd = edit->cursorPosition() == text.size();
    switch (event->key()) {
    case Qt::Key_Period:
    case Qt::Key_Slash:
        return handleSeparator(index, afterAutomaticMove);
    case Qt::Key_0:
        // No number of the part begins with 0 but 0 itself.
        if (index == 3 || !(text.isEmpty() || text == QStringLiteral("0") || wholeSelected))
            return false;
        // Example: a "0" typed into an empty part 1 sets it to 0, jumps to part 2 and marks the
        // move. A "." typed next is then swallowed. After "1" the key passes through, so "10" can
        // be typed.
        edit->setText(QStringLiteral("0"));
        moveForward(index);
        _movedOn = true;
        return true;
    case Qt::Key_Backspace:
        if (index == 1 || !(text.isEmpty() || atStart))
            return false;
        // An emptied part is given 0 so that it does not stay blank when focus leaves it.
        if (text.isEmpty())
            edit->setText(QStringLiteral("0"));
        moveBack(index);
        return true;
    case Qt::Key_Left:
        if (index == 1 || !fromStart)
            return false;
        moveBack(index);
        return true;
    case Qt::Key_Right:
        if (index == 3 || !(text.isEmpty() || atEnd))
            return false;
        moveForward(index);
        return true;
    default:
        return false;
    }
}

bool KnxAddressEdit::handleSeparator(int index, bool afterAutomaticMove)
{
    // The "0" before it has moved on already.
    if (afterAutomaticMove)
        return true;
    // The last part has no next part, so the separator is left to the spin box.
    if (index == 3)
        return false;
    moveForward(index);
    return true;
}

bool KnxAddressEdit::pasteAddress(const QString& text)
{
    const QString address = text.trimmed();
    // A text without this type's separator returns false, so the part's own paste handling takes
    // it.
    if (!address.contains(isGroup(_addressType) ? QLatin1Char('/') : QLatin1Char('.')))
        return false;
    try {
        setAddress(vormek::knx::AddressText(isGroup(_addressType)).parseAddress(address.toStdString()));
    } catch (const Poco::Exception&) {
        // Not an address of this kind: the parts stay as they are.
    }
    // Returns true even when parsing fails, so the text is never pasted into the part.
    return true;
}

void KnxAddressEdit::moveForward(int index)
{
    // The next part's digits are selected, so that the next ones typed replace them.
    AddressEdit* next = part(index + 1);
    // Only reached with index 1 or 2, since every caller excludes part 3; part(4) would throw.
    next->setFocus();
    next->lineEdit()->selectAll();
}

void KnxAddressEdit::moveBack(int index)
{
    // Only reached with index 2 or 3, since every caller excludes part 1.
    AddressEdit* previous = part(index - 1);
    previous->setFocus();
    // The cursor goes to the end, so further Backspaces delete from the last digit.
    previous->lineEdit()->setCursorPosition(previous->lineEdit()->text().size());
}

}  // namespace qcl
