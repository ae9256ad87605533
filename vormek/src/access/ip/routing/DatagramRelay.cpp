/*
 * Queues received datagrams and marks in one growing byte buffer and an item list under a mutex,
 * and a worker thread delivers them in order outside the lock. Each round swaps both containers
 * with its own taken pair, so add can go on while the callbacks run. add does not wake the worker:
 * flush does, and otherwise the sleep ends after IdleWait.
 */
#include "access/ip/routing/DatagramRelay.h"

#include <chrono>
#include <string>

namespace vormek::access {

namespace {

// How long the delivery worker sleeps at most before it looks at its stop request again.
constexpr auto IdleWait = std::chrono::milliseconds(100);

}  // namespace

DatagramRelay::DatagramRelay(Delivery delivery, MarkReached markReached, Poco::Logger& logger)
    : _delivery(std::move(delivery))
    , _markReached(std::move(markReached))
    , _overflow(logger, "Received datagrams beyond " + std::to_string(MaxPending) + " waiting for delivery")
    , _worker([this](connector::ActiveFunction&) { deliverPending(); }, 0, "Routing Channel Delivery", false)
{}

DatagramRelay::~DatagramRelay()
{
    stop();
}

void DatagramRelay::start()
{
    {
        std::lock_guard<std::mutex> guard(_lock);
        _bytes.clear();
        _items.clear();
        _stopping = false;
    }
    _worker.start(0);
}

void DatagramRelay::stop()
{
    // A round that sleeps wakes at once; one that delivers ends after the datagram at hand.
    requestStop();
    _worker.stop();
    _worker.getThread().waitRunEnded();
    // Anything still queued once the worker has ended is discarded, not delivered.
    std::lock_guard<std::mutex> guard(_lock);
    _bytes.clear();
    _items.clear();
}

void DatagramRelay::requestStop()
{
    {
        std::lock_guard<std::mutex> guard(_lock);
        _stopping = true;
    }
    _ready.notify_all();
}

void DatagramRelay::add(const unsigned char* data, std::size_t size)
{
    std::lock_guard<std::mutex> guard(_lock);
    // The limit counts marks too; a datagram over it is dropped and counted by _overflow.
    if (_items.size() >= MaxPending) {
        _overflow.count();
        return;
    }
    _bytes.insert(_bytes.end(), data, data + size);
    // An item keeps the buffer offset where its datagram ends, and the previous item's end is its
    // start. Mark 0 means a datagram, so marks need a nonzero tag.
    _items.push_back({_bytes.size(), 0});
}

void DatagramRelay::addMark(std::uint64_t tag)
{
    std::lock_guard<std::mutex> guard(_lock);
    _items.push_back({_bytes.size(), tag});
}

void DatagramRelay::flush()
{
    bool sleeping = false;
    {
        std::lock_guard<std::mutex> guard(_lock);
        sleeping = _sleeping && !_items.empty();
    }
    if (sleeping)
        _ready.notify_one();
}

void DatagramRelay::deliverPending()
{
    {
        std::unique_lock<std::mutex> lock(_lock);
        if (_items.empty() && !_stopping) {
            _sleeping = true;
            _ready.wait_for(lock, IdleWait, [this] { return !_items.empty() || _stopping; });
            _sleeping = false;
        }
        if (_stopping)
            return;
        _bytes.swap(_takenBytes);
        _items.swap(_takenItems);
    }
    // Example: datagrams of 3 and 5 bytes give items ending at 3 and 8, delivered as bytes 0 to 3
    // and 3 to 8; a mark between them keeps end 3 and moves nothing.
    std::size_t begin = 0;
    for (const Item& item : _takenItems) {
        if (_stopping)
            break;
        if (item.mark != 0) {
            _markReached(item.mark);
            continue;
        }
        _delivery(std::vector<unsigned char>(_takenBytes.begin() + static_cast<std::ptrdiff_t>(begin),
                                             _takenBytes.begin() + static_cast<std::ptrdiff_t>(item.end)));
        begin = item.end;
    }
    _takenBytes.clear();
    _takenItems.clear();
}

}  // namespace vormek::access
