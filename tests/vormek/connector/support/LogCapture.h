// LogCapture: collects what one named POCO logger writes while a test runs, so that tests can
// check log texts and wait for a line that another thread writes. Install it before the threads
// under test start; the logger's previous channel and level come back on destruction.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace talvo::test {

struct CapturedLine {
    Poco::Message::Priority priority;
    std::string text;
};

class LogCapture {
public:
    explicit LogCapture(const std::string& loggerName, int level = Poco::Message::PRIO_TRACE);
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture();

    std::vector<CapturedLine> lines() const;
    // Number of lines whose text contains the fragment.
    int count(const std::string& fragment) const;
    // Waits until a line containing the fragment has been written; false after the time-out.
    bool waitFor(const std::string& fragment, std::chrono::milliseconds timeout) const;

private:
    class Sink;

    Poco::Logger& _logger;
    Poco::Channel::Ptr _previousChannel;
    int _previousLevel;
    Poco::AutoPtr<Sink> _sink;
};

}  // namespace talvo::test
