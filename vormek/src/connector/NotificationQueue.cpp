#include "connector/NotificationQueue.h"

#include <chrono>
#include <limits>

namespace vormek::connector {

namespace {

using Clock = std::chrono::steady_clock;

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

NotificationQueue::NotificationQueue() = default;

NotificationQueue::~NotificationQueue() = default;

void NotificationQueue::push(PacketNotification::Ptr notification) {
    std::lock_guard<std::mutex> guard(_mutex);
    _items.push_back(std::move(notification));
    _condition.notify_one();
}

PacketNotification::Ptr NotificationQueue::pop(int timeoutMs) {
    std::unique_lock<std::mutex> guard(_mutex);
    if (_items.empty() && timeoutMs > 0 && !_woken)
        _condition.wait_until(guard, deadlineAfter(timeoutMs), [this] { return !_items.empty() || _woken; });
    _woken = false;
    if (_items.empty())
        return nullptr;
    PacketNotification::Ptr oldest = std::move(_items.front());
    _items.pop_front();
    return oldest;
}

PacketNotification::Ptr NotificationQueue::front() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _items.empty() ? nullptr : _items.front();
}

void NotificationQueue::popFront() {
    std::lock_guard<std::mutex> guard(_mutex);
    if (!_items.empty())
        _items.pop_front();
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
}

void NotificationQueue::wake() {
    std::lock_guard<std::mutex> guard(_mutex);
    _woken = true;
    _condition.notify_all();
}

}  // namespace vormek::connector
