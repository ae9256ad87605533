// The read-only text pane of the logger page (LoggerPage.h): a QPlainTextEdit whose context menu
// ends with "Clear". GUI thread only.
#pragma once

#include <QPlainTextEdit>

class QAction;

namespace qcl {

class TextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TextEdit(QWidget* parent = nullptr);

    QAction* clearAction() const { return _clearAction; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QAction* _clearAction;
};

}  // namespace qcl
