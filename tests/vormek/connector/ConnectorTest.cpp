/*
 * Exercises Connector: its published properties (type, last error, read-only and visibility flags,
 * change batches), its open and close events and failure handling, its packet reporting, its
 * reinitialisation, and the asynchronous notification handler that delivers events, packets and
 * queue sizes from a worker. Small subclasses override openImpl or reinitializeImpl to make an
 * open fail or to count reinitialisations. SyncConnector swaps in the synchronous handler.
 * WorkerGate holds the asynchronous worker inside a listener so that reports pile up, and
 * ExhaustedPool takes every pool thread so that starting the worker fails. SignalRecorder and
 * LogCapture observe the results.
 */
#include "ConnectorTestSupport.h"
#include "support/LogCapture.h"

#include "connector/CallbackThread.h"
#include "connector/Connector.h"
#include "connector/ConnectorKeys.h"
#include "connector/ConnectorNotificationHandler.h"
#include "utility/PropertyAttributes.h"

#include <Poco/Event.h>
#include <Poco/Exception.h>
#include <Poco/Runnable.h>
#include <Poco/ThreadPool.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace vormek::connector;
using talvo::test::LogCapture;
using talvo::test::ProbePatience;
using talvo::test::SignalRecorder;

namespace connector_test {

// Test exception type whose name is "Probe failure", so displayText() gives "Probe failure:
// <message>" as the failed-open test expects. The empty first macro argument declares it without
// an export attribute.
POCO_DECLARE_EXCEPTION(, ProbeException, Poco::Exception)
POCO_IMPLEMENT_EXCEPTION(ProbeException, Poco::Exception, "Probe failure")

}  // namespace connector_test

using connector_test::ProbeException;

namespace {

// A connector whose signals are emitted at once, in the reporting thread.
class SyncConnector : public Connector
{
public:
    // Installs the synchronous ConnectorNotificationHandler, so SignalRecorder sees open, close
    // and property events without notifications being enabled.
    SyncConnector() { setNotificationHandler(std::make_unique<ConnectorNotificationHandler>(*this)); }
};

// A connector whose device fails to open with the given exception code.
class FailingConnector : public Connector
{
public:
    // Every exception thrown by openImpl carries this code. The tests use 0 and a nonzero code.
    explicit FailingConnector(int code) : _code(code) {}

protected:
    void openImpl() override { throw ProbeException("device gone", _code); }

private:
    int _code;
};

// Counts calls to reinitializeImpl. failOpen makes openImpl throw, which leaves the connector
// after a failed open.
class ReinitializingConnector : public Connector
{
public:
    int reinitializations = 0;
    bool failOpen = false;

protected:
    void openImpl() override
    {
        if (failOpen)
            throw ProbeException("device gone");
    }
    void reinitializeImpl() override { ++reinitializations; }
};

using Codes = std::vector<unsigned long>;

}  // namespace

// A fresh connector has three properties, all hidden. Only the port type is writable, and
// port.type is its only configuration key.
TEST(Connector, NewConnectorPublishesTypeAndEmptyLastError)
{
    Connector connector;
    EXPECT_EQ(connector.getProperty(keys::PortType).extract<std::string>(), "Connector");
    EXPECT_EQ(connector.getProperty(keys::LastErrorCode).extract<unsigned int>(), 0u);
    EXPECT_EQ(connector.getProperty(keys::LastErrorMessage).extract<std::string>(), "");
    for (const auto& key : {keys::PortType, keys::LastErrorCode, keys::LastErrorMessage})
        EXPECT_FALSE(vormek::utility::isVisible(connector, key)) << key;
    EXPECT_FALSE(vormek::utility::isReadOnly(connector, keys::PortType));
    EXPECT_TRUE(vormek::utility::isReadOnly(connector, keys::LastErrorCode));
    EXPECT_TRUE(vormek::utility::isReadOnly(connector, keys::LastErrorMessage));
    EXPECT_EQ(vormek::utility::getDescription(connector, keys::LastErrorCode), "Last Error Code");
    EXPECT_EQ(connector.getDescription(), "Connector");
    EXPECT_EQ(connector.getPortType(), "Connector");
    EXPECT_FALSE(connector.isOpen());
    EXPECT_FALSE(connector.isNotificationsEnabled());

    std::set<std::string> configuration;
    connector.getConfigurationKeys(configuration);
    EXPECT_EQ(configuration, std::set<std::string>{"port.type"});
}

TEST(Connector, OpenAndCloseRaiseTheirEventsOnceEach)
{
    SyncConnector connector;
    SignalRecorder recorder(connector);
    connector.open();
    connector.open();
    EXPECT_TRUE(connector.isOpen());
    connector.close();
    connector.close();
    EXPECT_FALSE(connector.isOpen());
    // The second open and the second close raise nothing, so exactly four state events are
    // recorded.
    EXPECT_EQ(recorder.eventCodes(), (Codes{OpeningEvent, OpenedEvent, ClosingEvent, ClosedEvent}));
}

TEST(Connector, FailedOpenStoresTheErrorAndRethrowsTheSameType)
{
    struct Case {
        int code;
        unsigned int stored;
    };
    // An exception code of 0 is stored as 1, so the last error code is nonzero after a failure (0
    // -> 1). A nonzero code such as 0x4711 is stored unchanged.
    for (const Case& c : {Case{0, 1u}, Case{0x4711, 0x4711u}}) {
        SCOPED_TRACE(c.code);
        FailingConnector connector(c.code);
        SignalRecorder recorder(connector);
        LogCapture log("vormek.connector.Connector");

        std::string text;
        try {
            connector.open();
            ADD_FAILURE() << "open did not fail";
        } catch (const ProbeException& e) {
            text = e.displayText();
            EXPECT_EQ(e.code(), c.code);
        }
        EXPECT_EQ(text, "Probe failure: device gone");
        EXPECT_EQ(connector.getProperty(keys::LastErrorCode).extract<unsigned int>(), c.stored);
        EXPECT_EQ(connector.getProperty(keys::LastErrorMessage).extract<std::string>(), text);
        // The caller has the exception: a trace line, no error.
        EXPECT_EQ(log.texts(), std::vector<std::string>{"Open failed: " + text});
        EXPECT_EQ(log.texts(Poco::Message::PRIO_DEBUG), std::vector<std::string>{"Open failed: " + text});
        EXPECT_FALSE(connector.isOpen());

        // The recorder waits for LastErrorEvent. The events are then Opening followed by
        // LastError, with no Opened, Closing or Closed.
        ASSERT_TRUE(recorder.waitForEvent(LastErrorEvent));
        EXPECT_EQ(recorder.stateEvents(), (Codes{OpeningEvent, LastErrorEvent}));
        // Closing what never opened raises nothing.
        connector.close();
        EXPECT_EQ(recorder.stateEvents(), (Codes{OpeningEvent, LastErrorEvent}));
    }
}

// setLastError stores the code (7) and the display text, then throws the same exception type.
TEST(Connector, SetLastErrorAlwaysThrowsTheExceptionItStored)
{
    SyncConnector connector;
    EXPECT_THROW(connector.setLastError(Poco::TimeoutException("no answer", 7)), Poco::TimeoutException);
    EXPECT_EQ(connector.getProperty(keys::LastErrorCode).extract<unsigned int>(), 7u);
    EXPECT_EQ(connector.getStringProperty(keys::LastErrorMessage), "Timeout: no answer");
}

// Each setProperty raises one event even when the value does not change (1u twice -> 2 events).
// Ending a nested batch raises nothing, and the outer batch raises one event for its three writes
// (2 -> 3). setProperties merges without an event: it overwrites knx.a and adds knx.d.
TEST(Connector, PropertyWritesRaiseOneEventEachButBatchesAndMergesDoNot)
{
    SyncConnector connector;
    SignalRecorder recorder(connector);

    connector.setProperty("knx.serial", 1u);
    connector.setProperty("knx.serial", 1u);
    EXPECT_EQ(recorder.countEvent(PropertiesChangedEvent), 2u);

    {
        PropertyChangeBatch batch(connector);
        {
            PropertyChangeBatch nested(connector);
            connector.setProperty("knx.a", 1);
        }
        connector.setProperty("knx.b", 2);
        connector.setProperty("knx.c", 3);
        EXPECT_EQ(recorder.countEvent(PropertiesChangedEvent), 2u);
    }
    EXPECT_EQ(recorder.countEvent(PropertiesChangedEvent), 3u);

    vormek::utility::PropertyCollection source;
    source.setProperty("knx.a", 10);
    source.setProperty("knx.d", 4);
    connector.setProperties(source);
    EXPECT_EQ(recorder.countEvent(PropertiesChangedEvent), 3u);
    EXPECT_EQ(connector.getProperty("knx.a").convert<int>(), 10);
    EXPECT_EQ(connector.getProperty("knx.d").convert<int>(), 4);
}

// writeProperty refuses a read-only key with code 0 and a message that names the key, and leaves
// the value unchanged. The writable port type is accepted.
TEST(Connector, WritePropertyRefusesReadOnlyProperties)
{
    Connector connector;
    try {
        connector.writeProperty(keys::LastErrorCode, 5u);
        ADD_FAILURE() << "read-only property written";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "The property last_error_code is read only");
        EXPECT_EQ(e.code(), 0);
    }
    EXPECT_EQ(connector.getProperty(keys::LastErrorCode).extract<unsigned int>(), 0u);

    connector.writeProperty(keys::PortType, std::string("kivo.tcp.1x"));
    EXPECT_EQ(connector.getPortType(), "kivo.tcp.1x");
}

// resetProperties drops the added keys and restores the port type, so the table holds its defaults
// again.
TEST(Connector, ResetPropertiesRebuildsTheTable)
{
    Connector connector;
    connector.setProperty("knx.extra", 1);
    connector.setProperty(keys::PortType, std::string("other"));
    connector.resetProperties();
    EXPECT_FALSE(connector.hasProperty("knx.extra"));
    EXPECT_EQ(connector.getPortType(), "Connector");
}

// notifyRx stamps the packet with a time no earlier than its creation and sets the reporting
// connector's description. A later notifyTx on another connector keeps the first description. Each
// connector's recorder sees the packet once, with its own direction.
TEST(Connector, ReportedPacketsKeepTheFirstConnectorsDescription)
{
    class Named : public SyncConnector
    {
    public:
        explicit Named(std::string name) : _name(std::move(name)) {}
        std::string getDescription() const override { return _name; }

    private:
        std::string _name;
    };
    Named transport("USB transport");
    Named port("USB port");
    SignalRecorder transportSignals(transport);
    SignalRecorder portSignals(port);

    auto packet = std::make_shared<Packet>(std::vector<unsigned char>{0x11, 0x22});
    const Poco::Timestamp made = packet->getTimestamp();
    transport.notifyRx(packet);
    EXPECT_GE(packet->getTimestamp(), made);
    EXPECT_EQ(packet->getConnectorDescription(), "USB transport");
    port.notifyTx(packet);
    EXPECT_EQ(packet->getConnectorDescription(), "USB transport");

    ASSERT_EQ(transportSignals.packets().size(), 1u);
    EXPECT_EQ(transportSignals.packets()[0].direction, Packet::Received);
    EXPECT_EQ(transportSignals.rx().size(), 1u);
    EXPECT_TRUE(transportSignals.tx().empty());
    ASSERT_EQ(portSignals.packets().size(), 1u);
    EXPECT_EQ(portSignals.packets()[0].direction, Packet::Sent);
    EXPECT_TRUE(portSignals.rx().empty());
    EXPECT_EQ(portSignals.tx().size(), 1u);
}

// A closed connector neither reinitialises nor logs at information level. An open one logs three
// lines and reinitialises once. After a failed open only the mutex-wait line appears, and no
// reinitialisation follows.
TEST(Connector, ReinitializeAfterResetRunsOnlyOnAnOpenConnector)
{
    const std::vector<std::string> fullRun{"reinitializeAfterReset (wait for mutex)", "reinitializeAfterReset ...",
                                           "... reinitializeAfterReset done"};
    {
        ReinitializingConnector closed;
        LogCapture log("vormek.connector.Connector");
        closed.reinitializeAfterReset();
        EXPECT_EQ(closed.reinitializations, 0);
        EXPECT_TRUE(log.texts(Poco::Message::PRIO_INFORMATION).empty());
    }
    {
        ReinitializingConnector open;
        open.open();
        LogCapture log("vormek.connector.Connector");
        open.reinitializeAfterReset();
        EXPECT_EQ(open.reinitializations, 1);
        EXPECT_EQ(log.texts(Poco::Message::PRIO_INFORMATION), fullRun);
    }
    {
        ReinitializingConnector halfOpen;
        halfOpen.failOpen = true;
        EXPECT_THROW(halfOpen.open(), ProbeException);
        LogCapture log("vormek.connector.Connector");
        halfOpen.reinitializeAfterReset();
        EXPECT_EQ(halfOpen.reinitializations, 0);
        EXPECT_EQ(log.texts(Poco::Message::PRIO_INFORMATION), std::vector<std::string>{fullRun[0]});
    }
}

// --- asynchronous notification ---------------------------------------------------------------

namespace {

// GateEvent is used only by WorkerGate. The test codes start at FirstQueued, so the counting slots
// can tell them apart from the gate event with code >= FirstQueued.
constexpr unsigned long GateEvent = 99;
constexpr unsigned long FirstQueued = 1000;

// Holds the notification worker inside a listener, so that reports pile up in its queue.
class WorkerGate
{
public:
    // The GateEvent listener marks itself entered and then waits on the shared future. Notifying
    // GateEvent sends the worker into that wait, where it stays until open(). The promise sits in
    // a shared_ptr because the signal keeps its own copy of the lambda.
    explicit WorkerGate(Connector& connector)
    {
        auto entered = std::make_shared<std::promise<void>>();
        _entered = entered->get_future();
        std::shared_future<void> released = _release.get_future().share();
        _connection = connector.connectEvents({GateEvent}, [entered, released](unsigned long) {
            entered->set_value();
            released.wait();
        });
        connector.notifyEvent(GateEvent);
    }
    // Opening in the destructor releases the worker even when an assertion leaves the scope early.
    ~WorkerGate() { open(); }

    // Returns false if the worker never reached the listener within ProbePatience, for example
    // when notifications are off.
    bool waitUntilHeld() { return _entered.wait_for(ProbePatience) == std::future_status::ready; }
    void open()
    {
        // A promise takes one value only; a second set_value would throw, so the flag lets the
        // destructor call open() after an explicit one.
        if (!_opened) {
            _opened = true;
            _release.set_value();
        }
    }

private:
    std::promise<void> _release;
    std::future<void> _entered;
    boost::signals2::scoped_connection _connection;
    bool _opened = false;
};

}  // namespace

// Events queue behind the held worker. Each expected report gives the queue size now and before,
// and how many queued events the listeners had already seen. The sizes step in multiples of 25
// (50, 25, 0). A backlog of exactly 25 makes no report at all.
TEST(AsyncConnectorNotificationHandler, DeliversInPassesOfTwentyFiveAndReportsTheQueueSize)
{
    struct Report {
        int now;
        int was;
        int deliveredBefore;
    };
    struct Case {
        int queued;
        std::vector<Report> reports;
    };
    const std::vector<Case> cases{
        {60, {{50, 0, 9}, {25, 50, 34}, {0, 25, 59}, {0, 25, 60}}},
        {25, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        Connector connector;
        std::atomic<int> delivered{0};
        // Written without a lock on the worker. It is read only after the recorder, which
        // boost::signals2 calls after the earlier connected slots, has counted the same number of
        // reports.
        std::vector<Report> reports;  // written on the worker, read once the recorder saw it all
        boost::signals2::scoped_connection counting = connector.getEventSignal().connect([&](unsigned long code) {
            if (code >= FirstQueued)
                ++delivered;
        });
        boost::signals2::scoped_connection sizes = connector.getQueueSizeSignal().connect(
            [&](int now, int was) { reports.push_back({now, was, delivered.load()}); });
        SignalRecorder recorder(connector);  // connected last: it sees each report after the probes

        connector.setNotificationsEnabled(true);
        {
            WorkerGate gate(connector);
            ASSERT_TRUE(gate.waitUntilHeld());
            for (int i = 0; i < c.queued; ++i)
                connector.notifyEvent(FirstQueued + i);
        }
        // The wait ends only when the last queued event arrived once and the recorder holds as
        // many queue sizes as expected.
        ASSERT_TRUE(recorder.waitUntil([&](const SignalRecorder& r) {
            return r.countEvent(FirstQueued + c.queued - 1) == 1 && r.queueSizes().size() == c.reports.size();
        }));
        connector.setNotificationsEnabled(false);

        const auto codes = recorder.eventCodes();
        Codes expected{GateEvent};
        for (int i = 0; i < c.queued; ++i)
            expected.push_back(FirstQueued + i);
        EXPECT_EQ(codes, expected);
        ASSERT_EQ(reports.size(), c.reports.size());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].now, c.reports[i].now) << i;
            EXPECT_EQ(reports[i].was, c.reports[i].was) << i;
            EXPECT_EQ(reports[i].deliveredBefore, c.reports[i].deliveredBefore) << i;
        }
    }
}

// Packets that nobody listens to are not queued for the worker (which would be woken only to emit
// them to nobody), nor are events that only slots connected for other codes take (a port's traffic
// events): 60 received and sent packets and 60 such events behind a held worker make no queue-size
// report, while the watched events among them still arrive in order; a packet listener gets every
// packet again, a slot for every code every event.
TEST(AsyncConnectorNotificationHandler, QueuesNoPacketOrEventThatNobodyTakes)
{
    constexpr int Packets = 60;
    constexpr unsigned long Traffic = 9;
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening);
        Connector connector;
        std::vector<unsigned long> codes;  // written on the worker, read once the last one came
        std::vector<int> sizes;
        std::atomic<int> packets{0};
        std::atomic<int> traffic{0};
        // Set on the worker when the last watched event arrives. Events are delivered in order, so
        // codes is complete once the future is ready.
        std::promise<void> last;
        boost::signals2::scoped_connection events =
            connector.connectEvents({FirstQueued, FirstQueued + 1}, [&](unsigned long code) {
                codes.push_back(code);
                if (code == FirstQueued + 1)
                    last.set_value();
            });
        boost::signals2::scoped_connection queueSizes =
            connector.getQueueSizeSignal().connect([&](int now, int) { sizes.push_back(now); });
        boost::signals2::scoped_connection received;
        boost::signals2::scoped_connection everyEvent;
        if (listening) {
            received = connector.getPacketSignal().connect([&](PacketPtr, int) { ++packets; });
            everyEvent = connector.getEventSignal().connect([&](unsigned long code) { traffic += code == Traffic; });
        }

        connector.setNotificationsEnabled(true);
        {
            WorkerGate gate(connector);
            ASSERT_TRUE(gate.waitUntilHeld());
            connector.notifyEvent(FirstQueued);
            for (int i = 0; i < Packets; ++i) {
                auto packet = std::make_shared<Packet>(std::vector<unsigned char>{0x29});
                if (i % 2 == 0)
                    connector.notifyRx(packet);
                else
                    connector.notifyTx(packet);
                connector.notifyEvent(Traffic);
            }
            connector.notifyEvent(FirstQueued + 1);
        }
        ASSERT_EQ(last.get_future().wait_for(ProbePatience), std::future_status::ready);
        connector.setNotificationsEnabled(false);

        EXPECT_EQ(codes, (std::vector<unsigned long>{FirstQueued, FirstQueued + 1}));
        EXPECT_EQ(packets.load(), listening ? Packets : 0);
        EXPECT_EQ(traffic.load(), listening ? Packets : 0);
        // Only with listeners does the backlog grow past 25: 60 packets, 60 traffic events and 2
        // watched events give 122 reports, so at least one queue-size report is expected.
        if (listening)
            EXPECT_FALSE(sizes.empty());
        else
            EXPECT_EQ(sizes, std::vector<int>{});
    }
}

// An ordinary burst (2 000 reports waiting for the worker) is no warning: the queue's size goes to
// the queue-size signal, the log gets no line at information level or above.
TEST(AsyncConnectorNotificationHandler, BurstIsReportedOnTheSignalNotInTheLog)
{
    // 2000 events queue behind the gate. The first report is {1975, 0}, 25 below the burst, and no
    // log line at information level or above may appear.
    constexpr int Burst = 2000;
    Connector connector;
    LogCapture log("vormek.connector.ConnectorNotificationHandler", Poco::Message::PRIO_INFORMATION);
    SignalRecorder recorder(connector);
    connector.setNotificationsEnabled(true);
    {
        WorkerGate gate(connector);
        ASSERT_TRUE(gate.waitUntilHeld());
        for (int i = 0; i < Burst; ++i)
            connector.notifyEvent(FirstQueued + i);
    }
    // The wait ends only when the last event arrived once and the latest queue-size report shows
    // an empty queue.
    ASSERT_TRUE(recorder.waitUntil([&](const SignalRecorder& r) {
        return r.countEvent(FirstQueued + Burst - 1) == 1 && !r.queueSizes().empty() && r.queueSizes().back().first == 0;
    }));
    connector.setNotificationsEnabled(false);
    EXPECT_EQ(recorder.queueSizes().front(), (std::pair<int, int>{Burst - 25, 0}));
    EXPECT_EQ(log.texts(), std::vector<std::string>{});
}

// A batch size of 0 is raised to 1. Three events then give the reports 2, 1 and 0, and 0 once more
// at the end, as in the 60-event case.
TEST(AsyncConnectorNotificationHandler, BatchSizeBelowOneIsTakenAsOne)
{
    Connector connector;
    auto handler = std::make_unique<AsyncConnectorNotificationHandler>(connector);
    handler->setBatchSize(0);
    connector.setNotificationHandler(std::move(handler));
    SignalRecorder recorder(connector);
    connector.setNotificationsEnabled(true);
    {
        WorkerGate gate(connector);
        ASSERT_TRUE(gate.waitUntilHeld());
        for (int i = 0; i < 3; ++i)
            connector.notifyEvent(FirstQueued + i);
    }
    ASSERT_TRUE(recorder.waitForEvent(FirstQueued + 2));
    connector.setNotificationsEnabled(false);
    // One per pass: every remaining count is a multiple of the step.
    EXPECT_EQ(recorder.queueSizes(), (std::vector<std::pair<int, int>>{{2, 0}, {1, 2}, {0, 1}, {0, 1}}));
}

// Events reported before enabling or after disabling never arrive. Event 51 arrives on a thread
// other than the test's, and the notifyTx packet shows up only as a Sent packet.
TEST(AsyncConnectorNotificationHandler, DeliversOnItsWorkerAndDropsReportsWhileDisabled)
{
    Connector connector;
    SignalRecorder recorder(connector);
    connector.notifyEvent(50);  // disabled: lost
    connector.setNotificationsEnabled(true);
    connector.notifyEvent(51);
    auto sent = std::make_shared<Packet>(2);
    connector.notifyTx(sent);
    ASSERT_TRUE(recorder.waitForPackets(1));
    connector.setNotificationsEnabled(false);
    connector.notifyEvent(52);  // lost as well

    EXPECT_EQ(recorder.eventCodes(), Codes{51});
    ASSERT_EQ(recorder.events().size(), 1u);
    EXPECT_NE(recorder.events()[0].thread, std::this_thread::get_id());
    ASSERT_EQ(recorder.packets().size(), 1u);
    EXPECT_EQ(recorder.packets()[0].packet, sent);
    EXPECT_EQ(recorder.packets()[0].direction, Packet::Sent);
    EXPECT_EQ(recorder.tx(), std::vector<PacketPtr>{sent});
    EXPECT_TRUE(recorder.rx().empty());
}

// Two threads report packets at once, as a port's sending thread and its receive worker do: the
// listeners get them in the order of their time stamps (a packet stamped first is not queued last).
TEST(AsyncConnectorNotificationHandler, PacketsOfTwoReportingThreadsArriveWithRisingTimeStamps)
{
    // The test and a second thread each report 20000 packets at once. The listener records the
    // stamps on the worker, and the test polls until all 40000 arrived or ProbePatience passed. It
    // then counts neighbouring pairs whose stamp falls, expecting none.
    constexpr int PerThread = 20000;
    Connector connector;
    std::vector<Poco::Timestamp::TimeVal> stamps;  // written on the worker, read once all arrived
    std::atomic<int> delivered{0};
    const boost::signals2::scoped_connection listener =
        connector.getPacketSignal().connect([&](PacketPtr packet, int) {
            stamps.push_back(packet->getTimestamp().epochMicroseconds());
            ++delivered;
        });
    connector.setNotificationsEnabled(true);
    const auto report = [&connector](bool sent) {
        for (int n = 0; n < PerThread; ++n) {
            auto packet = std::make_shared<Packet>(2);
            if (sent)
                connector.notifyTx(std::move(packet));
            else
                connector.notifyRx(std::move(packet));
        }
    };
    std::thread receiving(report, false);
    report(true);
    receiving.join();
    const auto deadline = std::chrono::steady_clock::now() + talvo::test::ProbePatience;
    while (delivered < 2 * PerThread && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    connector.setNotificationsEnabled(false);

    ASSERT_EQ(delivered, 2 * PerThread);
    int falling = 0;
    for (std::size_t next = 1; next < stamps.size(); ++next)
        falling += stamps[next] < stamps[next - 1] ? 1 : 0;
    EXPECT_EQ(falling, 0);
}

// The listener throws on 70. The handler logs one error line with the exception text, and 71 still
// arrives afterwards.
TEST(AsyncConnectorNotificationHandler, ThrowingListenerEndsOnlyItsPass)
{
    Connector connector;
    SignalRecorder recorder(connector);
    LogCapture log("vormek.connector.ConnectorNotificationHandler");
    boost::signals2::scoped_connection thrower = connector.getEventSignal().connect([](unsigned long code) {
        if (code == 70)
            throw ProbeException("listener broke");
    });
    connector.setNotificationsEnabled(true);
    connector.notifyEvent(70);
    connector.notifyEvent(71);
    ASSERT_TRUE(recorder.waitForEvent(71));
    connector.setNotificationsEnabled(false);
    EXPECT_EQ(log.texts(Poco::Message::PRIO_ERROR), std::vector<std::string>{"onSignal: Probe failure: listener broke"});
}

// Disabling from a listener on the worker itself must return; the promise is set only after the
// call. Re-enabling then works for event 81.
TEST(AsyncConnectorNotificationHandler, ListenerMayDisableItsOwnConnectorsNotifications)
{
    Connector connector;
    std::promise<void> disabled;
    boost::signals2::scoped_connection switcher = connector.getEventSignal().connect([&](unsigned long code) {
        if (code == 80) {
            connector.setNotificationsEnabled(false);
            disabled.set_value();
        }
    });
    connector.setNotificationsEnabled(true);
    connector.notifyEvent(80);
    ASSERT_EQ(disabled.get_future().wait_for(ProbePatience), std::future_status::ready);
    EXPECT_FALSE(connector.isNotificationsEnabled());

    SignalRecorder recorder(connector);
    connector.setNotificationsEnabled(true);
    connector.notifyEvent(81);
    EXPECT_TRUE(recorder.waitForEvent(81));
    connector.setNotificationsEnabled(false);
}

// The listener replaces the handler while the old handler's worker is inside the listener. The
// events 1001 and 1002, still queued, are dropped, and the new handler starts disabled. After it
// is enabled, event 1010 is the only later delivery.
TEST(AsyncConnectorNotificationHandler, ListenerMayDestroyTheHandlerThatCallsIt)
{
    Connector connector;
    std::promise<void> replaced;
    std::atomic<int> deliveredAfterwards{0};
    boost::signals2::scoped_connection replacer = connector.getEventSignal().connect([&](unsigned long code) {
        if (code == FirstQueued) {
            // The old handler goes while its worker is inside this call.
            connector.setNotificationHandler(std::make_unique<AsyncConnectorNotificationHandler>(connector));
            replaced.set_value();
        } else if (code > FirstQueued) {
            ++deliveredAfterwards;
        }
    });
    connector.setNotificationsEnabled(true);
    {
        WorkerGate gate(connector);
        ASSERT_TRUE(gate.waitUntilHeld());
        for (int i = 0; i < 3; ++i)
            connector.notifyEvent(FirstQueued + i);
    }
    ASSERT_EQ(replaced.get_future().wait_for(ProbePatience), std::future_status::ready);
    // The pass ends with its handler; the reports still queued in it go with it.
    EXPECT_EQ(deliveredAfterwards, 0);
    EXPECT_FALSE(connector.isNotificationsEnabled());

    SignalRecorder recorder(connector);
    connector.setNotificationsEnabled(true);
    connector.notifyEvent(FirstQueued + 10);
    EXPECT_TRUE(recorder.waitForEvent(FirstQueued + 10));
    connector.setNotificationsEnabled(false);
    EXPECT_EQ(deliveredAfterwards, 1);
}

// The test thread disables the handler while the worker is inside the listener for 90. The
// listener spins until it reads disabled, then tries to enable. That call is dropped with one
// warning, so the test thread's disable stands.
TEST(AsyncConnectorNotificationHandler, ListenerSwitchDuringAnotherThreadsSwitchIsDropped)
{
    Connector connector;
    LogCapture log("vormek.connector.ConnectorNotificationHandler");
    std::promise<void> entered;
    std::promise<void> listenerDone;
    boost::signals2::scoped_connection switcher = connector.getEventSignal().connect([&](unsigned long code) {
        if (code != 90)
            return;
        entered.set_value();
        // The other thread's disable has begun once the handler reads disabled; it then waits for
        // this pass to end.
        const auto giveUp = std::chrono::steady_clock::now() + ProbePatience;
        while (connector.isNotificationsEnabled() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        connector.setNotificationsEnabled(true);
        listenerDone.set_value();
    });
    connector.setNotificationsEnabled(true);
    connector.notifyEvent(90);
    ASSERT_EQ(entered.get_future().wait_for(ProbePatience), std::future_status::ready);
    connector.setNotificationsEnabled(false);
    ASSERT_EQ(listenerDone.get_future().wait_for(ProbePatience), std::future_status::ready);

    // The other thread's switch decides; the listener's is logged and dropped.
    EXPECT_FALSE(connector.isNotificationsEnabled());
    EXPECT_EQ(log.texts(Poco::Message::PRIO_WARNING),
              std::vector<std::string>{"setEnabled from a listener while another thread switches the handler: dropped"});
}

// With the synchronous handler, a listener's exception reaches the caller of notifyEvent.
TEST(ConnectorNotificationHandler, SynchronousListenerExceptionReachesTheReporter)
{
    SyncConnector connector;
    boost::signals2::scoped_connection thrower =
        connector.getEventSignal().connect([](unsigned long) { throw ProbeException("listener broke"); });
    EXPECT_THROW(connector.notifyEvent(70), ProbeException);
}

// The scope enables notifications and connects the receive slot. On exit it restores the earlier
// state and disconnects its slot. The final disable stops the worker left running by the enabled
// case.
TEST(ScopedAsyncNotification, RestoresTheEarlierStateAndListensMeanwhile)
{
    for (bool enabledBefore : {false, true}) {
        SCOPED_TRACE(enabledBefore);
        Connector connector;
        connector.setNotificationsEnabled(enabledBefore);
        std::promise<PacketPtr> heard;
        auto packet = std::make_shared<Packet>(1);
        {
            ScopedAsyncNotification scope(connector);
            EXPECT_TRUE(connector.isNotificationsEnabled());
            scope.connect([&](PacketPtr p) { heard.set_value(p); });
            connector.notifyRx(packet);
            auto future = heard.get_future();
            ASSERT_EQ(future.wait_for(ProbePatience), std::future_status::ready);
            EXPECT_EQ(future.get(), packet);
        }
        EXPECT_EQ(connector.isNotificationsEnabled(), enabledBefore);
        EXPECT_EQ(connector.getRxPacketSignal().num_slots(), 0u);
        connector.setNotificationsEnabled(false);
    }
}

namespace {

// Occupies every free thread of the shared pool while it lives.
class ExhaustedPool
{
public:
    // Starts blockers until the pool reports no free thread. Each blocker waits on the shared
    // event.
    ExhaustedPool()
    {
        auto& pool = getThreadPool();
        while (pool.available() > 0) {
            _blockers.push_back(std::make_unique<Blocker>(_release));
            pool.start(*_blockers.back());
        }
    }
    // Sets the event to release every blocker, then joins them all. This runs before _blockers is
    // destroyed, so no pool thread is left running a freed Blocker.
    ~ExhaustedPool()
    {
        _release.set();
        getThreadPool().joinAll();
    }

private:
    struct Blocker : Poco::Runnable {
        explicit Blocker(Poco::Event& release) : release(release) {}
        void run() override { release.wait(); }
        Poco::Event& release;
    };
    // A manual-reset event stays set, so one set() releases every blocker, including any that
    // begins waiting after it.
    Poco::Event _release{Poco::Event::EVENT_MANUALRESET};
    std::vector<std::unique_ptr<Blocker>> _blockers;
};

}  // namespace

// With no free pool thread, enabling throws NoThreadAvailableException and leaves notifications
// off. open fails the same way: the connector stays closed and stores the exception text as its
// last error. Once the pool is released, open enables notifications and OpenedEvent arrives.
TEST(Connector, FailedWorkerStartLeavesNotificationsDisabled)
{
    Connector connector;
    {
        ExhaustedPool exhausted;
        EXPECT_THROW(connector.setNotificationsEnabled(true), Poco::NoThreadAvailableException);
        EXPECT_FALSE(connector.isNotificationsEnabled());

        EXPECT_THROW(connector.open(), Poco::NoThreadAvailableException);
        EXPECT_FALSE(connector.isNotificationsEnabled());
        EXPECT_FALSE(connector.isOpen());
        EXPECT_EQ(connector.getStringProperty(keys::LastErrorMessage), "No thread available");
    }
    // With threads to spare again, the same connector opens normally.
    SignalRecorder recorder(connector);
    connector.open();
    EXPECT_TRUE(connector.isNotificationsEnabled());
    ASSERT_TRUE(recorder.waitForEvent(OpenedEvent));
    connector.close();
}
