// LogCapture: collects what one named POCO logger writes while a test runs, so that tests can check
// log texts and priorities and wait for a line that another thread writes. Create it before the
// threads under test start; the logger's previous channel and level come back on destruction.
#pragma once

#include "support/ProbePatience.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace talvo::test {

struct CapturedLine
{
    Poco::Message::Priority priority;
    std::string text;
};

class LogCapture
{
public:
    struct EveryLogger {};

    // Lets the logger write at the level given (and above) while the capture lives.
    explicit LogCapture(const std::string& loggerName, int level = Poco::Message::PRIO_TRACE);
    // Collects what every logger writes, those made while the capture lives included; each gets its
    // channel and level back on destruction (a new one the root's).
    explicit LogCapture(EveryLogger, int level = Poco::Message::PRIO_TRACE);
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture();

    std::vector<CapturedLine> lines() const;
    std::vector<std::string> texts() const;
    // The texts written at the priority, in order.
    std::vector<std::string> texts(Poco::Message::Priority priority) const;
    // The number of lines that contain the fragment.
    int count(const std::string& fragment) const;
    // Waits until count(fragment) reaches n; false once the patience has run out.
    bool waitFor(const std::string& fragment, int n = 1) const;
    bool waitFor(const std::string& fragment, std::chrono::milliseconds patience, int n = 1) const;

private:
    class Sink;

    struct Previous
    {
        Poco::Channel::Ptr channel;
        int level;
    };

    Poco::Logger& _logger;
    Poco::Channel::Ptr _previousChannel;
    int _previousLevel;
    Poco::AutoPtr<Sink> _sink;
    // With EveryLogger: each logger's settings by name.
    std::map<std::string, Previous> _everyPrevious;
};

}  // namespace talvo::test
