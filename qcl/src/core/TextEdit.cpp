/*
 * Adds a Clear entry, made once and wired to clear(), to the standard context menu of a plain text
 * edit.
 */
#include "core/TextEdit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include <memory>

namespace qcl {

TextEdit::TextEdit(QWidget* parent) : QPlainTextEdit(parent), _clearAction(new QAction(tr("Clear"), this))
{
    connect(_clearAction, &QAction::triggered, this, &QPlainTextEdit::clear);
}

void TextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is built anew for each request and deleted when the handler returns.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->addAction(_clearAction);
    menu->exec(event->globalPos());
}

}  // namespace qcl
