/*
 * Hands POCO log messages to a TextEdit on the channel's own thread: log copies text and priority
 * out of the message and passes onLogMsg on, which colours and appends the line.
 */
#include "core/TextEditChannel.h"

#include "core/ObjectThreadCall.h"
#include "core/TextEdit.h"

#include <Poco/Message.h>

#include <QTextCharFormat>
#include <QTextCursor>

namespace qcl {

TextEditChannel::TextEditChannel(TextEdit* textEdit) : _textEdit(textEdit) {}

void TextEditChannel::setTextEdit(TextEdit* textEdit)
{
    _textEdit = textEdit;
}

void TextEditChannel::log(const Poco::Message& message)
{
    const QString text = QString::fromStdString(message.getText());
    const auto priority = static_cast<uint>(message.getPriority());
    // Text and priority are captured by value because the message is only borrowed for this call.
    callOnObjectThread(*this, [this, text, priority] { onLogMsg(text, priority); });
}

void TextEditChannel::onLogMsg(QString msg, uint priority)
{
    // The QPointer is null once the pane is deleted or unset, and then the line is dropped.
    if (!_textEdit)
        return;
    QTextCharFormat format;
    // POCO's priorities count down in severity, so fatal, critical and error lines are red.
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
