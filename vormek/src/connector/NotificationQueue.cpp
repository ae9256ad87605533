#include "connector/NotificationQueue.h"

#include <chrono>
#include <limits>
#include <thread>

namespace vormek::connector {

namespace {

using Clock = std::chrono::steady_clock;

// How long an empty queue's consumer looks for the next item before it sleeps. At high rates the
// next item is a few microseconds away, and a sleep costs the consumer two context switches and
// the producer a wake-up call; at low rates it is a short pause before each sleep.
constexpr auto SpinTime = std::chrono::microseconds(50);

void relaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

Clock::time_point deadlineAfter(int timeoutMs) {
    const Clock::time_point now = Clock::now();
    const auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(timeoutMs));
    if (Clock::time_point::max() - now < wait)
        return Clock::time_point::max();
    return now + wait;
}

}  // namespace

int clampTimeout(unsigned long long milliseconds) {
    constexpr auto largest = static_cast<unsigned long long>(std::numeric_limits<int>::max());
    return static_cast<int>(std::min(milliseconds, largest));
}

NotificationQueue::NotificationQueue(EmptyWait emptyWait)
    : _emptyWait(emptyWait) {
}

NotificationQueue::~NotificationQueue() = default;

void NotificationQueue::push(PacketNotification::Ptr notification) {
    bool consumerWaits = false;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _items.push_back(std::move(notification));
        updateReady();
        consumerWaits = _waiting > 0;
    }
    // Woken after the unlock, the consumer finds the mutex free instead of going back to sleep on
    // it; the owners stop their producers before a queue goes.
    if (consumerWaits)
        _condition.notify_one();
}

PacketNotification::Ptr NotificationQueue::pop(int timeoutMs) {
    std::unique_lock<std::mutex> guard = waitUntilReady(timeoutMs);
    if (_items.empty()) {
        updateReady();
        return nullptr;
    }
    PacketNotification::Ptr oldest = std::move(_items.front());
    _items.pop_front();
    updateReady();
    return oldest;
}

bool NotificationQueue::waitForItem(int timeoutMs) {
    std::unique_lock<std::mutex> guard = waitUntilReady(timeoutMs);
    updateReady();
    return !_items.empty();
}

std::unique_lock<std::mutex> NotificationQueue::waitUntilReady(int timeoutMs) {
    if (timeoutMs > 0 && _emptyWait == EmptyWait::SpinThenSleep)
        spinForItem();
    std::unique_lock<std::mutex> guard(_mutex);
    if (_items.empty() && timeoutMs > 0 && !_woken) {
        ++_waiting;
        _condition.wait_until(guard, deadlineAfter(timeoutMs), [this] { return !_items.empty() || _woken; });
        --_waiting;
    }
    _woken = false;
    return guard;
}

void NotificationQueue::spinForItem() const {
    const Clock::time_point until = Clock::now() + SpinTime;
    for (unsigned int round = 1; !_ready.load(std::memory_order_acquire); ++round) {
        if (round % 64 == 0 && Clock::now() >= until)
            return;
        relaxCpu();
    }
}

void NotificationQueue::updateReady() {
    _ready.store(!_items.empty() || _woken, std::memory_order_release);
}

PacketNotification::Ptr NotificationQueue::front() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _items.empty() ? nullptr : _items.front();
}

void NotificationQueue::popFront() {
    std::lock_guard<std::mutex> guard(_mutex);
    if (!_items.empty())
        _items.pop_front();
    updateReady();
}

int NotificationQueue::size() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return static_cast<int>(_items.size());
}

bool NotificationQueue::empty() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _items.empty();
}

void NotificationQueue::clear() {
    std::lock_guard<std::mutex> guard(_mutex);
    _items.clear();
    updateReady();
}

void NotificationQueue::wake() {
    std::lock_guard<std::mutex> guard(_mutex);
    _woken = true;
    updateReady();
    _condition.notify_all();
}

}  // namespace vormek::connector
