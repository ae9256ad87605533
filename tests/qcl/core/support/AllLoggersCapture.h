// Keeps the channel and level of the root logger and of every logger that exists, and puts them back
// on destruction, so that a test may reroute all logging (the logger page does). With capture()
// every logger writes into one list of lines meanwhile.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace talvo::test {

class AllLoggersCapture
{
public:
    AllLoggersCapture();
    ~AllLoggersCapture();
    AllLoggersCapture(const AllLoggersCapture&) = delete;
    AllLoggersCapture& operator=(const AllLoggersCapture&) = delete;

    // Routes every logger, at every level, into this capture.
    void capture();
    std::vector<std::string> texts() const;

private:
    class Sink;

    struct Saved {
        Poco::Channel::Ptr channel;
        int level;
    };
    std::map<std::string, Saved> _saved;
    Poco::AutoPtr<Sink> _sink;
};

}  // namespace talvo::test
