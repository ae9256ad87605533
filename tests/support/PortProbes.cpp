#include "support/PortProbes.h"

#include <Poco/Message.h>

#include <algorithm>

namespace talvo::test {

// ---------------------------------------------------------------------------------------------
// LoggerLines

class LoggerLines::Sink : public Poco::Channel
{
public:
    void log(const Poco::Message& message) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(message.getText());
        written.notify_all();
    }

    int countLocked(const std::string& fragment) const
    {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(fragment) != std::string::npos;
        }));
    }

    mutable std::mutex mutex;
    mutable std::condition_variable written;
    std::vector<std::string> lines;
};

LoggerLines::LoggerLines(const std::string& loggerName)
    : _logger(Poco::Logger::get(loggerName))
    , _previousChannel(_logger.getChannel())
    , _previousLevel(_logger.getLevel())
    , _sink(new Sink)
{
    _logger.setChannel(_sink);
    _logger.setLevel(Poco::Message::PRIO_TRACE);
}

LoggerLines::~LoggerLines()
{
    _logger.setChannel(_previousChannel);
    _logger.setLevel(_previousLevel);
}

std::vector<std::string> LoggerLines::texts() const
{
    std::lock_guard<std::mutex> guard(_sink->mutex);
    return _sink->lines;
}

int LoggerLines::count(const std::string& fragment) const
{
    std::lock_guard<std::mutex> guard(_sink->mutex);
    return _sink->countLocked(fragment);
}

bool LoggerLines::waitFor(const std::string& fragment, int n) const
{
    std::unique_lock<std::mutex> guard(_sink->mutex);
    return _sink->written.wait_for(guard, ProbePatience, [&] { return _sink->countLocked(fragment) >= n; });
}

// ---------------------------------------------------------------------------------------------
// ConnectorProbe

ConnectorProbe::ConnectorProbe(vormek::connector::Connector& connector)
    : _connector(connector)
{
    _connections.push_back(connector.getEventSignal().connect([this](unsigned long code) {
        std::lock_guard<std::mutex> guard(_mutex);
        if (code == SettleEvent)
            ++_settled;
        else
            _events.push_back(code);
        _changed.notify_all();
    }));
    _connections.push_back(
        connector.getPacketSignal().connect([this](vormek::connector::PacketPtr packet, int direction) {
            std::lock_guard<std::mutex> guard(_mutex);
            _packets.emplace_back(std::move(packet), direction);
            _changed.notify_all();
        }));
}

ConnectorProbe::~ConnectorProbe()
{
    for (auto& connection : _connections)
        connection.disconnect();
}

std::vector<unsigned long> ConnectorProbe::events() const
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _events;
}

int ConnectorProbe::countEvent(unsigned long code) const
{
    std::lock_guard<std::mutex> guard(_mutex);
    return static_cast<int>(std::count(_events.begin(), _events.end(), code));
}

bool ConnectorProbe::waitForEvent(unsigned long code, int n) const
{
    return waitUntil([&] { return std::count(_events.begin(), _events.end(), code) >= n; });
}

std::vector<std::pair<vormek::connector::PacketPtr, int>> ConnectorProbe::packets() const
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _packets;
}

int ConnectorProbe::countPackets(int direction) const
{
    std::lock_guard<std::mutex> guard(_mutex);
    return static_cast<int>(std::count_if(_packets.begin(), _packets.end(),
                                          [&](const auto& entry) { return entry.second == direction; }));
}

bool ConnectorProbe::waitForPackets(int direction, int n) const
{
    return waitUntil([&] {
        return std::count_if(_packets.begin(), _packets.end(), [&](const auto& entry) {
                   return entry.second == direction;
               }) >= n;
    });
}

bool ConnectorProbe::settle()
{
    int target = 0;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        target = _settled + 1;
    }
    _connector.notifyEvent(SettleEvent);
    return waitUntil([&] { return _settled >= target; });
}

bool ConnectorProbe::waitUntil(const std::function<bool()>& predicate) const
{
    std::unique_lock<std::mutex> guard(_mutex);
    return _changed.wait_for(guard, ProbePatience, predicate);
}

}  // namespace talvo::test
