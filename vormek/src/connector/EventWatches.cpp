/*
 * Keeps a list of the filtered slots it connected to an event signal, each with its code list,
 * under one lock. It answers whether any slot takes a code by checking those lists and counting
 * the signal's other slots.
 */
#include "connector/EventWatches.h"

#include <algorithm>

namespace vormek::connector {

namespace {

bool contains(const std::vector<unsigned long>& codes, unsigned long code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

boost::signals2::connection EventWatches::connect(Signal& signal, std::vector<unsigned long> codes, Slot slot)
{
    std::lock_guard<std::mutex> guard(_lock);
    // Watches whose slot has been disconnected are dropped here, so the list does not grow with
    // every connect.
    _watches.erase(std::remove_if(_watches.begin(), _watches.end(),
                                  [](const Watch& watch) { return !watch.connection.connected(); }),
                   _watches.end());
    // Connected under the lock: a question sees the slot and its codes together.
    boost::signals2::connection connection =
        signal.connect([codes, slot = std::move(slot)](unsigned long code) {
            if (contains(codes, code))
                slot(code);
        });
    _watches.push_back({connection, std::move(codes)});
    return connection;
}

bool EventWatches::isWanted(Signal& signal, unsigned long code) const
{
    std::lock_guard<std::mutex> guard(_lock);
    std::size_t watching = 0;
    for (const Watch& watch : _watches) {
        if (!watch.connection.connected())
            continue;
        if (contains(watch.codes, code))
            return true;
        ++watching;
    }
    // Extra slots were connected without a code list and take every code; e.g. 3 slots and 2 live
    // watches leaves one that takes all.
    return signal.num_slots() > watching;
}

}  // namespace vormek::connector
