// LazySignal: a boost::signals2 signal made the first time somebody asks for it.
//
// A connector owns five signals, and a connector that nobody listens to (the scoped receive queue
// that every request/response exchange makes and drops, several per telegram) would otherwise
// build and tear down all five, a few heap allocations each, without ever using them. get() may
// be called from any thread; the signal, once made, lives as long as its holder.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace vormek::connector {

template <typename Signal>
class LazySignal
{
public:
    LazySignal() = default;
    LazySignal(const LazySignal&) = delete;
    LazySignal& operator=(const LazySignal&) = delete;

    Signal& get()
    {
        if (Signal* made = _signal.load(std::memory_order_acquire))
            return *made;
        std::lock_guard<std::mutex> guard(_making);
        if (!_owned) {
            _owned = std::make_unique<Signal>();
            _signal.store(_owned.get(), std::memory_order_release);
        }
        return *_owned;
    }

private:
    std::atomic<Signal*> _signal{nullptr};
    std::mutex _making;
    std::unique_ptr<Signal> _owned;
};

}  // namespace vormek::connector
