#include "core/HexLineEdit.h"

#include "core/HexText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace qcl {

namespace {

// Hex digits in the text of the edit (the mask lets no other character in).
int digitsIn(const QString& text)
{
    return QString(text).remove(QLatin1Char(' ')).size();
}

}  // namespace

HexLineEdit::WholeValidator::WholeValidator(const HexLineEdit& edit) : _edit(edit)
{
}

QValidator::State HexLineEdit::WholeValidator::validate(QString& input, int&) const
{
    return digitsIn(input) == 2 * _edit.byteCount() ? Acceptable : Intermediate;
}

HexLineEdit::HexLineEdit(QWidget* parent) : QLineEdit(parent), _wholeValidator(*this)
{
    setByteCount(_byteCount);
    setValidator(&_validator);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QLineEdit::textChanged, this, &HexLineEdit::onTextChanged);
    connect(this, &QLineEdit::editingFinished, this, &HexLineEdit::onEditingFinished);
    // A text the validator fills up is set anew, which clears QLineEdit's own modified flag.
    connect(this, &QLineEdit::textEdited, this, [this] { setModified(true); });
}

void HexLineEdit::setByteCount(int count)
{
    _byteCount = count;
    _validator.setByteCount(static_cast<unsigned short>(count > 0 ? count : 0));
    if (count > 0) {
        QString mask = QStringLiteral(">HH");
        for (int i = 1; i < count; ++i)
            mask += QStringLiteral(" HH");
        setInputMask(mask + QLatin1Char(';'));
        setMaxLength(3 * count - 1);
        const int kept = _bytes.size();
        _bytes.resize(count);
        if (count > kept)
            _bytes.replace(kept, count - kept, QByteArray(count - kept, '\0'));
    } else {
        // A mask of ";" alone switches the mask off; the length limit is set after it, since
        // dropping a mask lifts the limit.
        setInputMask(QStringLiteral(";"));
        setMaxLength(0);
        _bytes.clear();
    }
    showBytes();
}

void HexLineEdit::setByteArray(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes == _bytes)
        return;
    _bytes = bytes;
    showBytes();
}

void HexLineEdit::setBytes(const std::vector<unsigned char>& bytes)
{
    setByteArray(bytesToByteArray(bytes));
}

void HexLineEdit::clearBytes()
{
    // Without the validator for a moment, which would fill the blank pairs with zeros at once.
    const QValidator* own = validator();
    setValidator(nullptr);
    setText(QString());
    setValidator(own);
    _bytes.clear();
    setCursorPosition(0);
}

void HexLineEdit::setWholeEntry(bool wholeEntry)
{
    _wholeEntry = wholeEntry;
    setValidator(wholeEntry ? static_cast<QValidator*>(&_wholeValidator) : &_validator);
}

bool HexLineEdit::isComplete() const
{
    return digitsIn(text()) == 2 * _byteCount;
}

std::vector<unsigned char> HexLineEdit::bytes() const
{
    return byteArrayToBytes(_bytes);
}

void HexLineEdit::onTextChanged(QString text)
{
    if (_liveUpdate)
        takeBytes(text);
}

void HexLineEdit::onEditingFinished()
{
    if (!_liveUpdate)
        takeBytes(text());
}

void HexLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return;
    if (event->matches(QKeySequence::Paste)) {
        QString pasted = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
        insert(pasted.remove(QLatin1Char(' ')));
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void HexLineEdit::showBytes()
{
    // Lower-case digits without separators: the mask shows them upper case, spread over the pairs.
    // A value set by the program is shown from its first pair on, also when it is wider than the edit.
    setText(QString::fromLatin1(_bytes.toHex()));
    setCursorPosition(0);
}

void HexLineEdit::takeBytes(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    if (_wholeEntry && digits.size() != 2 * _byteCount)
        _bytes.clear();
    else
        _bytes = QByteArray::fromHex(digits.toLatin1());
    emit bytesChanged(_bytes);
}

}  // namespace qcl
