/*
 * Routes the whole process's logging into the page's TextEditChannel: a pattern formatter feeds
 * either the channel alone or a splitter that also feeds the extra channel, and this chain is
 * installed on the root logger and on every existing logger. The level box stores each priority as
 * item data, and its slot applies that priority to all loggers.
 */
#include "core/LoggerPage.h"

#include "ui_LoggerPage.h"

#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/PatternFormatter.h>
#include <Poco/SplitterChannel.h>

namespace qcl {

namespace {

struct LevelEntry
{
    const char* text;
    int priority;
};

const LevelEntry kLevels[] = {
    {"fatal", Poco::Message::PRIO_FATAL},         {"critical", Poco::Message::PRIO_CRITICAL},
    {"error", Poco::Message::PRIO_ERROR},         {"warning", Poco::Message::PRIO_WARNING},
    {"notice", Poco::Message::PRIO_NOTICE},       {"information", Poco::Message::PRIO_INFORMATION},
};

}  // namespace

LoggerPage::LoggerPage(QWidget* parent, Poco::Channel* extraChannel)
    : QWidget(parent), _ui(std::make_unique<Ui::LoggerPage>()), _channel(new TextEditChannel)
{
    _ui->setupUi(this);
    _channel->setTextEdit(_ui->log);

    // %Y-%n-%e gives the date and %H:%M:%S:%i the time with milliseconds, %s is the logger's
    // source name and %t the message text.
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter("%Y-%n-%e %H:%M:%S:%i [%s] %t"));
    formatter->setProperty("times", "local");
    Poco::AutoPtr<Poco::FormattingChannel> formatting;
    if (extraChannel) {
        Poco::AutoPtr<Poco::SplitterChannel> splitter(new Poco::SplitterChannel);
        splitter->addChannel(_channel);
        // Passing true adds a reference, so the caller keeps its own reference to the extra
        // channel.
        splitter->addChannel(Poco::Channel::Ptr(extraChannel, true));
        formatting = new Poco::FormattingChannel(formatter, splitter);
    } else {
        formatting = new Poco::FormattingChannel(formatter, _channel);
    }
    Poco::Logger::root().setChannel(formatting);
    Poco::Logger::setChannel("", formatting);

    for (const LevelEntry& level : kLevels)
        _ui->comboBoxLogLevel->addItem(QString::fromLatin1(level.text), level.priority);
    // The first addItem already made "fatal" current and applied it; this line then selects
    // information.
    _ui->comboBoxLogLevel->setCurrentIndex(_ui->comboBoxLogLevel->findData(int(Poco::Message::PRIO_INFORMATION)));
}

LoggerPage::~LoggerPage()
{
    // The loggers still hold the channel after the page is gone, so it must not keep writing into
    // the destroyed text pane.
    _channel->setTextEdit(nullptr);
}

void LoggerPage::on_comboBoxLogLevel_currentIndexChanged(int index)
{
    try {
        Poco::Logger::setLevel("", _ui->comboBoxLogLevel->itemData(index).toInt());
    } catch (...) {
        // A level the logging framework refuses leaves the levels as they were.
    }
}

void LoggerPage::on_checkBoxAutoScroll_stateChanged(int state)
{
    _channel->setAutoScroll(state == Qt::Checked);
}

}  // namespace qcl
