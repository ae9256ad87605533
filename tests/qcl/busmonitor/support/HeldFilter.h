// Test tool: a filter that holds the first telegram to a group destination it judges until the test
// lets it go, and matches nothing; it stands for a bus monitor that is busy with one telegram.
#pragma once

#include "filter/Filter.h"
#include "filter/FilterSettings.h"

#include <atomic>
#include <future>
#include <mutex>

namespace talvo::test {

class HeldFilter : public qcl::AbstractFilter
{
public:
    explicit HeldFilter(int destination) : _destination(destination) { settings().action = qcl::FilterActionTag; }

    bool match(const vormek::utility::PropertyCollection& telegram) const override
    {
        if (telegram.getProperty("destination", 0).convert<int>() == _destination && !_held.exchange(true)) {
            judging.set_value();
            _release.get_future().wait();
        }
        return false;
    }

    // Lets the held telegram go; later calls do nothing.
    void letGo() { std::call_once(_letGo, [this] { _release.set_value(); }); }

    // Set once the filter holds a telegram.
    mutable std::promise<void> judging;

private:
    int _destination;
    mutable std::promise<void> _release;
    mutable std::atomic<bool> _held{false};
    std::once_flag _letGo;
};

// Lets a filter's held telegram go when it goes, whatever ends the test: a page or model held up
// by it could not go.
class LetGoAtEnd
{
public:
    explicit LetGoAtEnd(HeldFilter& filter) : _filter(filter) {}
    LetGoAtEnd(const LetGoAtEnd&) = delete;
    LetGoAtEnd& operator=(const LetGoAtEnd&) = delete;
    ~LetGoAtEnd() { _filter.letGo(); }

private:
    HeldFilter& _filter;
};

}  // namespace talvo::test
