// KeyEdit: the field of a secret key of a fixed number of bytes (an access key, a production key),
// typed as hex pairs like any HexLineEdit. The key is masked until the user reveals it with the eye
// button inside the field, which masks it again on a second click; the field is wide enough for all
// its pairs. Typing goes over the pairs and never clears the key. A key is taken (bytesChanged) only
// when editing ends with every pair typed: a shorter entry is refused, the field shows the key it
// had before and a warning box tells the user. GUI thread only.
#pragma once

#include "core/HexLineEdit.h"

class QAction;

namespace qcl {

class KeyEdit : public HexLineEdit
{
    Q_OBJECT

public:
    // A key of byteCount bytes, at first all zero, masked.
    explicit KeyEdit(int byteCount, QWidget* parent = nullptr);

    bool isRevealed() const { return echoMode() == QLineEdit::Normal; }
    void setRevealed(bool revealed);
    // The show/hide button inside the field.
    QAction* revealAction() const { return _reveal; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A shorter entry was refused; the message tells the user why.
    void entryRefused(QString message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Puts the last key back when the entry lacks digits; true when it did.
    bool refuseShortEntry();

    QAction* _reveal;
};

}  // namespace qcl
