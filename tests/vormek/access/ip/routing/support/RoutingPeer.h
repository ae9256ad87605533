// RoutingPeer: a KNXnet/IP router played by the test, on the test namespace's second address
// (10.201.0.2, tv1), while the port under test routes on the first (10.201.0.1, tv0): what one
// sends on its interface arrives once on the other's (the peer lets each interface of the test's
// own namespace take datagrams from the other local address). It joins a group, sends datagrams (routing
// indications, ROUTING_BUSY, ROUTING_LOST_MESSAGE, whatever a test needs) and keeps what it
// receives with the time of arrival, so tests can wait for a datagram and compare arrival times.
// It can answer each datagram it receives at once, as a device answers a request. Made on the
// port's interface instead, it observes what reaches the port's socket.
#pragma once

#include <Poco/Net/MulticastSocket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvo::test {

class RoutingPeer
{
public:
    using Bytes = std::vector<unsigned char>;
    using Clock = std::chrono::steady_clock;

    struct Arrival
    {
        Bytes datagram;
        Clock::time_point time;
    };

    static const std::string PortInterface;  // 10.201.0.1, where the port under test routes
    static const std::string PeerInterface;  // 10.201.0.2

    // Joins the groups on the interface and starts receiving.
    explicit RoutingPeer(const std::vector<std::string>& groups = {"224.0.23.12"},
                         const std::string& interface = PeerInterface);
    ~RoutingPeer();
    RoutingPeer(const RoutingPeer&) = delete;
    RoutingPeer& operator=(const RoutingPeer&) = delete;

    void send(const Bytes& datagram, const std::string& group = "224.0.23.12");
    // From now on sends the answer to the standard group as soon as a datagram arrived.
    void answerEach(const Bytes& answer);
    // Waits (bounded) until n datagrams arrived; false when they did not.
    bool waitForDatagrams(std::size_t n) const;
    std::vector<Arrival> arrivals() const;

private:
    void receive();

    Poco::Net::MulticastSocket _socket;
    std::atomic<bool> _running{true};
    mutable std::mutex _mutex;
    mutable std::condition_variable _arrived;
    std::vector<Arrival> _arrivals;
    Bytes _answer;
    std::thread _receiver;
};

// A KNXnet/IP frame of the service type around the body.
RoutingPeer::Bytes knxNetIpFrame(unsigned short serviceType, const RoutingPeer::Bytes& body);

}  // namespace talvo::test
