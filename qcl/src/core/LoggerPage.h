// The logger page of the main window's "Logger" dock: every logger of the process writes through
// the page's TextEditChannel into its text pane (no longer to the console), formatted as
// "%Y-%n-%e %H:%M:%S:%i [%s] %t" in local time; the level box sets the level of every existing logger
// (information when the page is built). An extra channel, when given, receives the same lines.
// GUI thread only; the channel takes messages from any thread.
#pragma once

#include "core/TextEditChannel.h"

#include <QWidget>

#include <memory>

namespace Poco {
class Channel;
}

namespace Ui {
class LoggerPage;
}

namespace qcl {

class LoggerPage : public QWidget
{
    Q_OBJECT

public:
    explicit LoggerPage(QWidget* parent = nullptr, Poco::Channel* extraChannel = nullptr);
    ~LoggerPage() override;

    TextEditChannel* channel() { return _channel.get(); }

public slots:
    void on_comboBoxLogLevel_currentIndexChanged(int index);
    void on_checkBoxAutoScroll_stateChanged(int state);

private:
    std::unique_ptr<Ui::LoggerPage> _ui;
    TextEditChannel::Ptr _channel;
};

}  // namespace qcl
