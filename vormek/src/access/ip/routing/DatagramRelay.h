// DatagramRelay: carries the datagrams that a routing channel's receive worker read over to a
// delivery worker of their own ("Routing Channel Delivery"), which passes them on one by one. The
// receive worker only appends the bytes to a list (one lock, no allocation per datagram once the
// list has grown) and wakes the delivery worker once per batch when it sleeps, so it is back at the
// socket at once however long the delivery of a burst takes; the socket's buffer never waits for
// the port's receive path. At most MaxPending datagrams wait; further ones are counted and dropped
// (DroppedFrameCounter), so a flood cannot take the memory.
//
// Threads: add and flush on the receive worker; the delivery callback on the delivery worker, in
// the order the datagrams were added; start and stop on the thread that opens or closes the
// channel. Stop drops what was not delivered yet and returns once the delivery worker has ended.
#pragma once

#include "access/ip/routing/DroppedFrameCounter.h"
#include "connector/CallbackThread.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace vormek::access {

class DatagramRelay
{
public:
    using Delivery = std::function<void(std::vector<unsigned char> datagram)>;
    static constexpr std::size_t MaxPending = 100000;

    // The logger takes the count of datagrams dropped because too many were waiting.
    DatagramRelay(Delivery delivery, Poco::Logger& logger);
    DatagramRelay(const DatagramRelay&) = delete;
    DatagramRelay& operator=(const DatagramRelay&) = delete;
    ~DatagramRelay();

    void start();
    void stop();
    // Queues one datagram (receive worker).
    void add(const unsigned char* data, std::size_t size);
    // Wakes the delivery worker when it sleeps and datagrams wait (receive worker, after a batch).
    void flush();

private:
    // One round of the delivery worker: waits a while for datagrams, then delivers all that wait.
    void deliverPending();
    void requestStop();

    Delivery _delivery;
    DroppedFrameCounter _overflow;
    std::mutex _lock;
    std::condition_variable _ready;
    // The waiting datagrams back to back, and where each ends.
    std::vector<unsigned char> _bytes;
    std::vector<std::size_t> _ends;
    bool _sleeping = false;
    std::atomic<bool> _stopping{false};
    // The delivery worker's own: the datagrams it took over.
    std::vector<unsigned char> _takenBytes;
    std::vector<std::size_t> _takenEnds;
    connector::ActiveFunction _worker;
};

}  // namespace vormek::access
