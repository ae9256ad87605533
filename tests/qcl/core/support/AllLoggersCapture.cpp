/*
 * Saves each existing logger's channel and level on construction and reroutes all of them to one
 * in-memory sink on capture(). On destruction it restores the saved settings and gives loggers
 * created meanwhile the root's saved settings. The sink appends each message text under a mutex,
 * and texts() copies the list under the same lock.
 */
#include "AllLoggersCapture.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

namespace talvo::test {

class AllLoggersCapture::Sink : public Poco::Channel
{
public:
    void log(const Poco::Message& message) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(message.getText());
    }

    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

AllLoggersCapture::AllLoggersCapture() : _sink(new Sink)
{
    std::vector<std::string> names;
    Poco::Logger::names(names);
    // The root logger's name is empty; adding it makes the destructor's lookup of "" find an
    // entry, and a duplicate only overwrites the same map key.
    names.push_back("");
    for (const std::string& name : names) {
        Poco::Logger& logger = Poco::Logger::get(name);
        _saved[name] = {logger.getChannel(), logger.getLevel()};
    }
}

AllLoggersCapture::~AllLoggersCapture()
{
    for (const auto& [name, saved] : _saved) {
        Poco::Logger& logger = Poco::Logger::get(name);
        logger.setChannel(saved.channel);
        logger.setLevel(saved.level);
    }
    // Loggers made meanwhile follow the root again.
    std::vector<std::string> names;
    // These are the loggers that exist now, including any made while capturing.
    Poco::Logger::names(names);
    const Saved& root = _saved.at("");
    for (const std::string& name : names) {
        if (!_saved.count(name)) {
            Poco::Logger::get(name).setChannel(root.channel);
            Poco::Logger::get(name).setLevel(root.level);
        }
    }
}

void AllLoggersCapture::capture()
{
    Poco::Logger::root().setChannel(_sink);
    // The empty prefix matches every logger's name, so each existing logger gets the sink and the
    // trace level.
    Poco::Logger::setChannel("", _sink);
    Poco::Logger::setLevel("", Poco::Message::PRIO_TRACE);
}

std::vector<std::string> AllLoggersCapture::texts() const
{
    // Loggers may write from other threads, so the copy is taken under the lock the sink holds
    // while appending.
    std::lock_guard<std::mutex> guard(_sink->mutex);
    return _sink->lines;
}

}  // namespace talvo::test
