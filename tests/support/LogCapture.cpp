/*
 * Redirects one POCO logger, or every registered logger, to a shared in-memory sink while a
 * capture lives, and restores the old channels and levels afterwards. The sink appends each
 * message under its mutex and signals a condition variable. Readers copy the lines under the same
 * mutex, and waitFor sleeps on the condition until enough matching lines exist.
 */
#include "support/LogCapture.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace talvo::test {

// A Poco::Channel held by AutoPtr; every logger given it by setChannel writes into the same line
// list.
class LogCapture::Sink : public Poco::Channel
{
public:
    void log(const Poco::Message& message) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back({message.getPriority(), message.getText()});
        // Wakes every waiter; each one re-checks the count for its own fragment.
        written.notify_all();
    }

    // The caller must hold the mutex. It counts lines, not occurrences: the line "aa aa" counts
    // once for the fragment "aa".
    int countLocked(const std::string& fragment) const
    {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const CapturedLine& line) {
            return line.text.find(fragment) != std::string::npos;
        }));
    }

    mutable std::mutex mutex;
    mutable std::condition_variable written;
    std::vector<CapturedLine> lines;
};

LogCapture::LogCapture(const std::string& loggerName, int level)
    : _logger(Poco::Logger::get(loggerName))
    , _previousChannel(_logger.getChannel())
    , _previousLevel(_logger.getLevel())
    , _sink(new Sink)
{
    _logger.setChannel(_sink);
    _logger.setLevel(level);
}

// The empty name is POCO's root logger, so _logger and its saved settings belong to the root.
// These saved settings serve as the fallback in the destructor.
LogCapture::LogCapture(EveryLogger, int level) : LogCapture(std::string(), level)
{
    std::vector<std::string> names;
    Poco::Logger::names(names);
    for (const std::string& name : names) {
        Poco::Logger& logger = Poco::Logger::get(name);
        _everyPrevious[name] = {logger.getChannel(), logger.getLevel()};
        logger.setChannel(_sink);
        logger.setLevel(level);
    }
}

LogCapture::~LogCapture()
{
    // Loggers made while the capture lived are not in the map; they get the root's earlier channel
    // and level.
    if (!_everyPrevious.empty()) {
        std::vector<std::string> names;
        Poco::Logger::names(names);
        for (const std::string& name : names) {
            const auto found = _everyPrevious.find(name);
            const Previous previous = found != _everyPrevious.end() ? found->second
                                                                    : Previous{_previousChannel, _previousLevel};
            Poco::Logger& logger = Poco::Logger::get(name);
            logger.setChannel(previous.channel);
            logger.setLevel(previous.level);
        }
    }
    // In the single-logger case this is the only restore; with EveryLogger the root was already
    // restored in the loop above.
    _logger.setChannel(_previousChannel);
    _logger.setLevel(_previousLevel);
    // Lines of threads that have ended but were not joined yet are ordered before the sink goes.
    std::lock_guard<std::mutex> guard(_sink->mutex);
}

std::vector<CapturedLine> LogCapture::lines() const
{
    std::lock_guard<std::mutex> guard(_sink->mutex);
    // Returns a copy, so callers read it without the lock while logging goes on.
    return _sink->lines;
}

std::vector<std::string> LogCapture::texts() const
{
    std::vector<std::string> texts;
    for (const CapturedLine& line : lines())
        texts.push_back(line.text);
    return texts;
}

std::vector<std::string> LogCapture::texts(Poco::Message::Priority priority) const
{
    std::vector<std::string> texts;
    for (const CapturedLine& line : lines())
        if (line.priority == priority)
            texts.push_back(line.text);
    return texts;
}

int LogCapture::count(const std::string& fragment) const
{
    std::lock_guard<std::mutex> guard(_sink->mutex);
    return _sink->countLocked(fragment);
}

bool LogCapture::waitFor(const std::string& fragment, int n) const
{
    return waitFor(fragment, ProbePatience, n);
}

bool LogCapture::waitFor(const std::string& fragment, std::chrono::milliseconds patience, int n) const
{
    std::unique_lock<std::mutex> guard(_sink->mutex);
    // The predicate runs under the lock before any waiting, so a line already written returns true
    // at once; spurious wakeups re-check it.
    return _sink->written.wait_for(guard, patience, [&] { return _sink->countLocked(fragment) >= n; });
}

}  // namespace talvo::test
