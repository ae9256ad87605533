#include "core/TextEditChannel.h"

#include "core/TextEdit.h"

#include <Poco/Message.h>

#include <QTextCharFormat>
#include <QTextCursor>

namespace qcl {

TextEditChannel::TextEditChannel(TextEdit* textEdit) : _textEdit(textEdit)
{
    connect(this, &TextEditChannel::logMsg, this, &TextEditChannel::onLogMsg, Qt::AutoConnection);
}

void TextEditChannel::setTextEdit(TextEdit* textEdit)
{
    _textEdit = textEdit;
}

void TextEditChannel::log(const Poco::Message& message)
{
    emit logMsg(QString::fromStdString(message.getText()), static_cast<uint>(message.getPriority()));
}

void TextEditChannel::onLogMsg(QString msg, uint priority)
{
    if (!_textEdit)
        return;
    QTextCharFormat format;
    format.setForeground(QBrush(priority <= Poco::Message::PRIO_ERROR ? Qt::red : Qt::black, Qt::SolidPattern));
    _textEdit->setCurrentCharFormat(format);
    _textEdit->appendPlainText(msg);
    if (_autoScroll) {
        QTextCursor end = _textEdit->textCursor();
        end.movePosition(QTextCursor::End);
        _textEdit->setTextCursor(end);
    }
}

}  // namespace qcl
