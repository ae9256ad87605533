#include "ConnectorTestSupport.h"
#include "support/LogCapture.h"

#include "connector/QueueConnector.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

using namespace vormek::connector;
using talvo::test::LogCapture;
using talvo::test::LoopbackTransport;
using talvo::test::ProbePatience;
using talvo::test::SignalRecorder;

namespace queue_connector_test {

POCO_DECLARE_EXCEPTION(, WireException, Poco::Exception)
POCO_IMPLEMENT_EXCEPTION(WireException, Poco::Exception, "Wire failure")

}  // namespace queue_connector_test

using queue_connector_test::WireException;

namespace {

const unsigned long PatienceMs = std::chrono::milliseconds(ProbePatience).count();

PacketPtr makePacket(unsigned char tag)
{
    return std::make_shared<Packet>(std::vector<unsigned char>{tag});
}

// A loopback transport whose signals are emitted at once, on the reporting thread.
class SyncLoopback : public LoopbackTransport
{
public:
    SyncLoopback() { setNotificationHandler(std::make_unique<ConnectorNotificationHandler>(*this)); }
};

class BrokenWire : public QueueConnector
{
public:
    // Waits until txImpl was called that often.
    bool waitForAttempts(int count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _attempted.wait_for(lock, ProbePatience, [&] { return _attempts >= count; });
    }

protected:
    void txImpl(PacketPtr) override
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ++_attempts;
        }
        _attempted.notify_all();
        throw WireException("cable cut");
    }

private:
    std::mutex _mutex;
    std::condition_variable _attempted;
    int _attempts = 0;
};

// A transport whose rxImpl sticks until released and then uses the transport's own state.
class StuckReader : public QueueConnector
{
public:
    ~StuckReader() override { stopRxAndWait(); }

    bool waitUntilReading()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, ProbePatience, [&] { return _reading; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _released = true;
        _changed.notify_all();
    }

protected:
    void openImpl() override { startRx(0); }
    void rxImpl() override
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _reading = true;
        _changed.notify_all();
        _changed.wait(lock, [&] { return _released; });
        _state.push_back('x');
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _reading = false;
    bool _released = false;
    std::string _state;
};

// True when another thread can register a scoped queue on the connector, i.e. its queue lock is
// free, within the patience.
bool queueLockIsFree(QueueConnector& connector)
{
    auto registered = std::async(std::launch::async, [&connector] { ScopedQueueConnectorRxQueue probe(connector); });
    return registered.wait_for(ProbePatience) == std::future_status::ready;
}

std::vector<PacketPtr> drain(ScopedQueueConnectorRxQueue& queue)
{
    std::vector<PacketPtr> packets;
    try {
        for (;;)
            packets.push_back(queue.receive(0));
    } catch (const Poco::TimeoutException&) {
    }
    return packets;
}

}  // namespace

TEST(QueueConnector, OpenAndCloseReportTheirEventsOnTheNotificationWorker)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        LoopbackTransport transport;
        transport.setKeepNotificationsAfterClose(keep);
        SignalRecorder recorder(transport);
        transport.open();
        EXPECT_TRUE(transport.isOpen());
        transport.close();
        EXPECT_FALSE(transport.isOpen());

        // A close that stops the worker lets it deliver what was queued first; one that keeps
        // it running delivers the closed event a moment later.
        if (keep) {
            ASSERT_TRUE(recorder.waitForEvent(ClosedEvent));
        }
        EXPECT_EQ(recorder.stateEvents(),
                  (std::vector<unsigned long>{OpeningEvent, OpenedEvent, ClosingEvent, ClosedEvent}));
        for (const auto& event : recorder.events())
            EXPECT_NE(event.thread, std::this_thread::get_id());
        EXPECT_EQ(transport.isNotificationsEnabled(), keep);
        transport.setNotificationsEnabled(false);
    }
}

TEST(QueueConnector, SendRunsInTheCallerAndTheScopedQueueCatchesTheAnswer)
{
    LoopbackTransport transport;
    SignalRecorder recorder(transport);
    transport.open();
    {
        ScopedQueueConnectorRxQueue exchange(transport);
        auto request = makePacket(0x42);
        exchange.send(request);
        EXPECT_EQ(transport.lastTxThread(), std::this_thread::get_id());

        EXPECT_EQ(exchange.receive(PatienceMs), request);
        EXPECT_NE(transport.lastRxThread(), std::this_thread::get_id());
        EXPECT_THROW(exchange.receive(0), Poco::TimeoutException);
    }
    ASSERT_TRUE(recorder.waitForPackets(1));
    EXPECT_EQ(recorder.packets()[0].direction, Packet::Received);
    EXPECT_EQ(recorder.packets()[0].packet->getConnectorDescription(), "Loopback");
    transport.close();
}

TEST(QueueConnector, ScopedQueuesSeeExactlyThePacketsOfTheirLifetime)
{
    SyncLoopback transport;
    auto before = makePacket(1);
    auto first = makePacket(2);
    auto second = makePacket(3);
    auto third = makePacket(4);

    transport.notifyRx(before);
    auto earliest = std::make_unique<ScopedQueueConnectorRxQueue>(transport);
    auto middle = std::make_unique<ScopedQueueConnectorRxQueue>(transport);
    auto latest = std::make_unique<ScopedQueueConnectorRxQueue>(transport);
    transport.notifyRx(first);
    transport.notifyRx(second);
    transport.notifyRx(nullptr);  // nothing at all
    middle.reset();
    transport.notifyRx(third);

    EXPECT_EQ(drain(*earliest), (std::vector<PacketPtr>{first, second, third}));
    EXPECT_EQ(drain(*latest), (std::vector<PacketPtr>{first, second, third}));
}

TEST(QueueConnector, EachScopedQueueHoldsAtMost255Packets)
{
    SyncLoopback transport;
    SignalRecorder recorder(transport);
    ScopedQueueConnectorRxQueue unread(transport);
    std::vector<PacketPtr> sent;
    for (int i = 0; i < 300; ++i) {
        sent.push_back(makePacket(static_cast<unsigned char>(i)));
        transport.notifyRx(sent.back());
    }
    ScopedQueueConnectorRxQueue fresh(transport);
    auto last = makePacket(0xFF);
    transport.notifyRx(last);

    EXPECT_EQ(drain(unread), std::vector<PacketPtr>(sent.begin(), sent.begin() + 255));
    EXPECT_EQ(drain(fresh), std::vector<PacketPtr>{last});
    EXPECT_EQ(recorder.rx().size(), 301u);
}

TEST(QueueConnector, ReceiveTimesOutWithNothingQueued)
{
    QueueConnector connector;
    ScopedQueueConnectorRxQueue exchange(connector);
    EXPECT_THROW(exchange.receive(0), Poco::TimeoutException);
    EXPECT_THROW(exchange.receive(1), Poco::TimeoutException);
    // The connector's own receive queue is filled by no one.
    EXPECT_THROW(connector.receive(0), Poco::TimeoutException);
}

// A time-out of 2^31 ms and more saturates instead of wrapping to a negative one (no wait at all):
// the receive waits until the packet comes.
TEST(QueueConnector, ReceiveWithAHugeTimeoutWaitsForThePacket)
{
    for (unsigned long timeoutMs : {1UL << 31, ULONG_MAX}) {
        SCOPED_TRACE(timeoutMs);
        QueueConnector connector;
        ScopedQueueConnectorRxQueue exchange(connector);
        std::promise<void> returned;
        auto done = returned.get_future();
        auto receiver = std::async(std::launch::async, [&] {
            auto packet = exchange.receive(timeoutMs);
            returned.set_value();
            return packet;
        });
        // A wrapped time-out would end at once; this bound only has to exceed that.
        EXPECT_EQ(done.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        const auto packet = makePacket(0x42);
        connector.notifyRx(packet);
        EXPECT_EQ(receiver.get(), packet);
    }
}

// A wake ends the receive of every scoped queue, running or next, like a time-out; once taken, the
// queue waits for its packets again.
TEST(QueueConnector, WakeEndsEveryScopedQueuesReceiveOnce)
{
    QueueConnector connector;
    ScopedQueueConnectorRxQueue first(connector);
    ScopedQueueConnectorRxQueue second(connector);
    auto waiting = std::async(std::launch::async, [&] { return first.receive(ULONG_MAX); });
    connector.wakeScopedQueues();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "still waiting";
    EXPECT_THROW(waiting.get(), Poco::TimeoutException);
    EXPECT_THROW(second.receive(ULONG_MAX), Poco::TimeoutException) << "a wake before the receive counts";

    auto next = std::async(std::launch::async, [&] { return second.receive(ULONG_MAX); });
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "woken twice";
    const auto packet = makePacket(0x42);
    connector.notifyRx(packet);
    EXPECT_EQ(next.get(), packet);
}

// The caller gets the failure and decides what it means: the connector notes it as a trace only, so
// that a port sending through an inner connection does not log one failed request twice.
TEST(QueueConnector, SendFailureReachesTheCallerAndIsLoggedOnceAsATrace)
{
    BrokenWire connector;
    LogCapture log("vormek.connector.QueueConnector");
    EXPECT_THROW(connector.send(makePacket(1)), WireException);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Wire failure: cable cut"});
    EXPECT_EQ(log.texts(Poco::Message::PRIO_DEBUG), std::vector<std::string>{"Wire failure: cable cut"});
}

TEST(QueueConnector, DefaultTransmitOnlyWarns)
{
    QueueConnector connector;
    LogCapture log("vormek.connector.QueueConnector");
    connector.send(makePacket(1));
    EXPECT_EQ(log.texts(Poco::Message::PRIO_WARNING),
              std::vector<std::string>{"txImpl default implementation, packet not sent"});
}

TEST(QueueConnector, TransmitQueueingSendsOnTheTxWorker)
{
    LoopbackTransport transport;
    transport.open();
    transport.startTx(0);
    {
        ScopedQueueConnectorRxQueue exchange(transport);
        auto request = makePacket(7);
        transport.send(request);
        EXPECT_EQ(exchange.receive(PatienceMs), request);
        EXPECT_NE(transport.lastTxThread(), std::this_thread::get_id());
    }
    transport.stopTx();
    transport.send(makePacket(8));
    EXPECT_EQ(transport.lastTxThread(), std::this_thread::get_id());
    transport.close();
}

TEST(QueueConnector, TxWorkerLogsFailuresAndGoesOn)
{
    BrokenWire connector;
    LogCapture log("vormek.connector.QueueConnector");
    connector.startTx(0);
    connector.send(makePacket(1));
    connector.send(makePacket(2));
    ASSERT_TRUE(connector.waitForAttempts(2));
    connector.stopTx();  // returns once the worker finished its current round
    const std::string failed = "txImpl (thread) failed: Wire failure: cable cut";
    EXPECT_EQ(log.texts(Poco::Message::PRIO_ERROR), (std::vector<std::string>{failed, failed}));
}

TEST(QueueConnector, QueueLockIsFreeWhileTransportAndListenersRun)
{
    SyncLoopback transport;
    std::atomic<int> freeInTx{-1}, freeInRx{-1}, freeInListener{-1};
    transport.onTx = [&] { freeInTx = queueLockIsFree(transport); };
    transport.onRx = [&] { freeInRx = queueLockIsFree(transport); };
    boost::signals2::scoped_connection listener =
        transport.getRxPacketSignal().connect([&](PacketPtr) { freeInListener = queueLockIsFree(transport); });

    transport.open();
    {
        ScopedQueueConnectorRxQueue exchange(transport);
        exchange.send(makePacket(1));
        exchange.receive(PatienceMs);
    }
    transport.close();
    EXPECT_EQ(freeInTx, 1);
    EXPECT_EQ(freeInRx, 1);
    EXPECT_EQ(freeInListener, 1);
}

// A transport destroyed while its rxImpl is stuck past the stop hand-shake keeps its members
// until rxImpl has returned (AddressSanitizer reports the use of a freed member otherwise).
TEST(QueueConnector, TransportOutlivesARxImplStuckPastTheStop)
{
    LogCapture callbackLog("vormek.connector.CallbackThread");
    auto transport = std::make_unique<StuckReader>();
    StuckReader& reader = *transport;
    transport->open();
    ASSERT_TRUE(reader.waitUntilReading());

    auto destroyed = std::async(std::launch::async, [&transport] { transport.reset(); });
    // The stop gives up on its hand-shake and the destruction waits for the run's end.
    ASSERT_TRUE(callbackLog.waitFor("still running, waiting for its end"));
    reader.release();
    destroyed.get();
}

// Several threads send and wait for answers, open and close, switch notifications and write
// properties on one transport at once. The test ends (no deadlock) and, in the ThreadSanitizer
// build, without a race or lock-order report.
TEST(QueueConnector, ConcurrentUseEndsWithoutDeadlock)
{
    LoopbackTransport transport;
    std::atomic<int> events{0}, packets{0}, answered{0};
    boost::signals2::scoped_connection eventListener =
        transport.getEventSignal().connect([&](unsigned long) { ++events; });
    boost::signals2::scoped_connection packetListener = transport.getPacketSignal().connect([&](PacketPtr, int) {
        transport.getProperty("knx.counter", 0u);
        ++packets;
    });

    std::vector<std::thread> threads;
    for (int s = 0; s < 3; ++s)
        threads.emplace_back([&, s] {
            for (int i = 0; i < 60; ++i) {
                ScopedQueueConnectorRxQueue exchange(transport);
                auto request = makePacket(static_cast<unsigned char>(s * 100 + i));
                exchange.send(request);
                try {
                    while (exchange.receive(30) != request) {
                    }
                    ++answered;
                } catch (const Poco::TimeoutException&) {
                    // closed meanwhile: the answer waits on the wire for the next open
                }
            }
        });
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&] {
            for (int i = 0; i < 12; ++i) {
                transport.open();
                transport.close();
            }
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 12; ++i) {
            ScopedAsyncNotification scope(transport);
            scope.connect([&](PacketPtr) { ++packets; });
        }
    });
    threads.emplace_back([&] {
        for (unsigned int i = 0; i < 300; ++i) {
            if (i % 10 == 0) {
                PropertyChangeBatch batch(transport);
                transport.setProperty("knx.counter", i);
                transport.setProperty("knx.other", i);
            } else {
                transport.setProperty("knx.counter", i);
            }
            transport.isOpen();
            transport.getProperty("knx.counter");
        }
    });

    auto finished = std::async(std::launch::async, [&] {
        for (auto& thread : threads)
            thread.join();
    });
    if (finished.wait_for(std::chrono::seconds(240)) != std::future_status::ready) {
        std::fprintf(stderr, "connector threads deadlocked\n");
        std::abort();
    }

    // The transport still works afterwards.
    transport.open();
    {
        ScopedQueueConnectorRxQueue exchange(transport);
        auto request = makePacket(0xEE);
        exchange.send(request);
        PacketPtr answer;
        while ((answer = exchange.receive(PatienceMs)) != request) {
        }
    }
    transport.close();
    EXPECT_GT(events.load(), 0);
}
