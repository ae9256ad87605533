// PlainTextEdit: a QPlainTextEdit that reports editingFinished() when it loses the keyboard focus;
// the custom filter editor's expression field. GUI thread only.
#pragma once

#include <QPlainTextEdit>

namespace qcl {

class PlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

signals:
    void editingFinished();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace qcl
