/*
 * Redirects everything one Poco logger writes into an in-memory Sink while a LogCapture lives, and
 * puts the logger's old channel and level back on destruction. Sink::log appends priority and text
 * under the sink's mutex and wakes waiters. lines, count and waitFor read under that same mutex,
 * so a test thread can inspect or wait for lines that other threads write.
 */
#include "LogCapture.h"

namespace talvo::test {

class LogCapture::Sink : public Poco::Channel {
public:
    void log(const Poco::Message& message) override {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back({message.getPriority(), message.getText()});
        written.notify_all();
    }

    // Takes no lock itself; the caller must hold mutex, as waitFor's predicate does.
    bool contains(const std::string& fragment) const {
        for (const CapturedLine& line : lines)
            if (line.text.find(fragment) != std::string::npos)
                return true;
        return false;
    }

    mutable std::mutex mutex;
    mutable std::condition_variable written;
    std::vector<CapturedLine> lines;
};

// Holding the previous channel as a Ptr keeps it alive while it is replaced, so the destructor can
// reinstall it.
LogCapture::LogCapture(const std::string& loggerName, int level)
    : _logger(Poco::Logger::get(loggerName)),
      _previousChannel(_logger.getChannel()),
      _previousLevel(_logger.getLevel()),
      _sink(new Sink) {
    _logger.setChannel(_sink);
    _logger.setLevel(level);
}

LogCapture::~LogCapture() {
    _logger.setChannel(_previousChannel);
    _logger.setLevel(_previousLevel);
}

std::vector<CapturedLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> guard(_sink->mutex);
    return _sink->lines;
}

int LogCapture::count(const std::string& fragment) const {
    std::lock_guard<std::mutex> guard(_sink->mutex);
    int found = 0;
    for (const CapturedLine& line : _sink->lines)
        if (line.text.find(fragment) != std::string::npos)
            ++found;
    return found;
}

bool LogCapture::waitFor(const std::string& fragment, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(_sink->mutex);
    // The predicate is checked before the first wait, so a line written before the call already
    // counts; false means the time-out passed without a match.
    return _sink->written.wait_for(guard, timeout, [&] { return _sink->contains(fragment); });
}

}  // namespace talvo::test
