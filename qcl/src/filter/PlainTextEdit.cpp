/*
 * Emits editingFinished on each focus loss, before the base handling runs.
 */
#include "filter/PlainTextEdit.h"

namespace qcl {

void PlainTextEdit::focusOutEvent(QFocusEvent* event)
{
    emit editingFinished();
    QPlainTextEdit::focusOutEvent(event);
}

}  // namespace qcl
