// A POCO logging channel that hands every formatted message to a text pane: log() runs on whichever
// thread logs and only hands the message to onLogMsg on the channel's thread, the GUI thread
// (ObjectThreadCall.h; at once when the GUI thread logs), which keeps each thread's lines in order.
// Lines of error and above are red. The logger page (LoggerPage.h) installs it for all loggers.
// Reference-counted as POCO channels are.
#pragma once

#include <Poco/Channel.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

namespace qcl {

class TextEdit;

class TextEditChannel : public QObject, public Poco::Channel
{
    Q_OBJECT

public:
    using Ptr = Poco::AutoPtr<TextEditChannel>;

    explicit TextEditChannel(TextEdit* textEdit = nullptr);

    // GUI thread; null drops later messages.
    void setTextEdit(TextEdit* textEdit);
    void setAutoScroll(bool autoScroll) { _autoScroll = autoScroll; }

    void log(const Poco::Message& message) override;

public slots:
    void onLogMsg(QString msg, uint priority);

protected:
    ~TextEditChannel() override = default;

private:
    QPointer<TextEdit> _textEdit;
    std::atomic<bool> _autoScroll{true};
};

}  // namespace qcl
