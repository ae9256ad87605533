// EventWatches: the slots on a connector's event signal that take only a few event codes, kept so
// that the connector can tell whether anybody takes an event before it reports one. A port's own
// watchers (its device reset, its close) take a few rare codes; the frequent traffic events (a
// telegram received, a confirmation) are then not queued for the notification worker at all while
// no other slot listens.
//
// Connected and asked from any thread: one lock of its own, taken before the signal's lock and
// never while a slot runs.
#pragma once

#include <boost/signals2/signal.hpp>

#include <functional>
#include <mutex>
#include <vector>

namespace vormek::connector {

class EventWatches
{
public:
    using Signal = boost::signals2::signal<void(unsigned long)>;
    using Slot = std::function<void(unsigned long)>;

    // Connects a slot of the signal that is called for the given codes only.
    boost::signals2::connection connect(Signal& signal, std::vector<unsigned long> codes, Slot slot);
    // Whether a connected slot of the signal takes the code: any slot connected otherwise takes all.
    bool isWanted(Signal& signal, unsigned long code) const;

private:
    struct Watch
    {
        boost::signals2::connection connection;
        std::vector<unsigned long> codes;
    };

    mutable std::mutex _lock;
    std::vector<Watch> _watches;
};

}  // namespace vormek::connector
