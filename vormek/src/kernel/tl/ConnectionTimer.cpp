#include "kernel/tl/ConnectionTimer.h"

#include "connector/CallbackThread.h"

#include <Poco/Timer.h>

namespace vormek::kernel {

namespace {

class PoolConnectionTimer : public ConnectionTimer
{
public:
    PoolConnectionTimer(long intervalMs, std::function<void()> onExpiry)
        : _intervalMs(intervalMs)
        , _onExpiry(std::move(onExpiry))
    {
    }

    ~PoolConnectionTimer() override { _timer.stop(); }

    void restart() override
    {
        _timer.stop();
        _timer.setStartInterval(_intervalMs);
        _timer.setPeriodicInterval(0);
        connector::startTimer(_timer, Poco::TimerCallback<PoolConnectionTimer>(*this, &PoolConnectionTimer::onTimer));
    }

    void stop() override { _timer.stop(); }

private:
    void onTimer(Poco::Timer&) { _onExpiry(); }

    const long _intervalMs;
    const std::function<void()> _onExpiry;
    Poco::Timer _timer;
};

}  // namespace

std::unique_ptr<ConnectionTimer> makePoolConnectionTimer(long intervalMs, std::function<void()> onExpiry)
{
    return std::make_unique<PoolConnectionTimer>(intervalMs, std::move(onExpiry));
}

}  // namespace vormek::kernel
