// DatagramRelay: carries the datagrams that a routing channel's receive worker read over to a
// delivery worker of their own ("Routing Channel Delivery"), which passes them on one by one. The
// receive worker only appends the bytes to a list (one lock, no allocation per datagram once the
// list has grown) and wakes the delivery worker once per batch when it sleeps, so it is back at the
// socket at once however long the delivery of a burst takes; the socket's buffer never waits for
// the port's receive path. At most MaxPending datagrams wait; further ones are counted and dropped
// (DroppedFrameCounter), so a flood cannot take the memory.
//
// A mark holds a place in that stream (the channel's own echo, whose confirmation must reach the
// listeners after the datagrams that came before it and before those that came after it): the
// delivery worker calls the mark callback with the mark's tag when it gets there. Marks are never
// dropped for a full list.
//
// Threads: add, addMark and flush on the receive worker; the delivery and mark callbacks on the
// delivery worker, in the order the datagrams and marks were added; start and stop on the thread
// that opens or closes the channel. Stop drops what was not delivered yet (marks too) and returns
// once the delivery worker has ended.
#pragma once

#include "access/ip/routing/DroppedFrameCounter.h"
#include "connector/CallbackThread.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vormek::access {

class DatagramRelay
{
public:
    using Delivery = std::function<void(std::vector<unsigned char> datagram)>;
    using MarkReached = std::function<void(std::uint64_t tag)>;
    static constexpr std::size_t MaxPending = 100000;

    // The logger takes the count of datagrams dropped because too many were waiting.
    DatagramRelay(Delivery delivery, MarkReached markReached, Poco::Logger& logger);
    DatagramRelay(const DatagramRelay&) = delete;
    DatagramRelay& operator=(const DatagramRelay&) = delete;
    ~DatagramRelay();

    void start();
    void stop();
    // Queues one datagram (receive worker).
    void add(const unsigned char* data, std::size_t size);
    // Queues a mark (tag other than 0) after the datagrams added so far (receive worker).
    void addMark(std::uint64_t tag);
    // Wakes the delivery worker when it sleeps and datagrams or marks wait (receive worker, after a
    // batch).
    void flush();

private:
    // A datagram (where it ends among the bytes) or, with a tag other than 0, a mark.
    struct Item
    {
        std::size_t end;
        std::uint64_t mark;
    };

    // One round of the delivery worker: waits a while for datagrams, then delivers all that wait.
    void deliverPending();
    void requestStop();

    Delivery _delivery;
    MarkReached _markReached;
    DroppedFrameCounter _overflow;
    std::mutex _lock;
    std::condition_variable _ready;
    // The waiting datagrams back to back, and the datagrams and marks in their order.
    std::vector<unsigned char> _bytes;
    std::vector<Item> _items;
    bool _sleeping = false;
    std::atomic<bool> _stopping{false};
    // The delivery worker's own: the datagrams and marks it took over.
    std::vector<unsigned char> _takenBytes;
    std::vector<Item> _takenItems;
    connector::ActiveFunction _worker;
};

}  // namespace vormek::access
