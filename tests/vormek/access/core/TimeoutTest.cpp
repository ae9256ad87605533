// The millisecond deadline and the receive-until-accepted loop.
#include "connector/WaitForPacket.h"
#include "utility/Timeout.h"

#include <Poco/Clock.h>

#include <gtest/gtest.h>

#include <atomic>

using vormek::connector::Packet;
using vormek::connector::PacketPtr;
using vormek::utility::Timeout;

namespace {

TEST(Timeout, ExpiresStrictlyAfterItsLimit)
{
    const Timeout none(0);
    // A zero limit is not yet expired at its own start and is expired one tick later.
    EXPECT_FALSE(none.isExpiredAt(none.getStart()));
    EXPECT_TRUE(none.isExpiredAt(none.getStart() + 1));

    const Timeout second(1000);
    // Start times count in microseconds: a 1000 ms limit is still unexpired at start + 1000000 and
    // expired at start + 1000001.
    EXPECT_FALSE(second.isExpiredAt(second.getStart() + 1000000));
    EXPECT_TRUE(second.isExpiredAt(second.getStart() + 1000001));
}

TEST(Timeout, ZeroExpiresOnceTheClockMoved)
{
    // The monotonic clock the timeout reads, taken just before it: the system clock of getStart()
    // may not have moved by the time the monotonic one has.
    const Poco::Clock before;
    const Timeout none(0);
    // Busy-waits until the timeout reports expiry, which must not happen at the instant the
    // timeout was made.
    while (!none.isExpired()) {
    }
    EXPECT_GT(before.elapsed(), 0);
}

// A connector whose timed receive is scripted per call.
class ScriptedConnector : public vormek::connector::Connector
{
public:
    explicit ScriptedConnector(std::function<PacketPtr(int)> answer)
        : _answer(std::move(answer))
    {
    }
    // The time-out argument is ignored; calls is pre-incremented, so the first receive hands 1 to
    // the script.
    PacketPtr receive(unsigned long) override { return _answer(++calls); }

    std::atomic<int> calls{0};

private:
    std::function<PacketPtr(int)> _answer;
};

TEST(WaitForPacket, ReturnsTheFirstAcceptedPacket)
{
    ScriptedConnector connector([](int call) { return std::make_shared<Packet>(std::vector<unsigned char>{static_cast<unsigned char>(call)}); });
    // Receive 1 gives {1}, which is rejected; receive 2 makes the predicate throw, which only
    // skips that packet; receive 3 gives {3}, which is accepted, so exactly three receives take
    // place.
    const PacketPtr packet = vormek::connector::waitForPacket(connector, 5000, [](const PacketPtr& p) {
        if (p->getBuffer().front() == 2)
            throw std::runtime_error("a failing predicate only costs its round");
        return p->getBuffer().front() == 3;
    });
    EXPECT_EQ(packet->getBuffer(), std::vector<unsigned char>{3});
    EXPECT_EQ(connector.calls, 3);
}

TEST(WaitForPacket, EndsOnlyByTimeoutWhateverTheConnectorDoes)
{
    ScriptedConnector rejected([](int) { return std::make_shared<Packet>(1); });
    // A predicate that never accepts does not end the loop early: it keeps receiving until the 200
    // ms limit raises Poco::TimeoutException.
    EXPECT_THROW(vormek::connector::waitForPacket(rejected, 200, [](const PacketPtr&) { return false; }),
                 Poco::TimeoutException);
    EXPECT_GT(rejected.calls, 1);

    ScriptedConnector failing([](int) -> PacketPtr { throw Poco::IOException("transport gone"); });
    // A connector that always throws is retried in the same way, and it too ends only by the
    // time-out.
    EXPECT_THROW(vormek::connector::waitForPacket(failing, 200, [](const PacketPtr&) { return true; }),
                 Poco::TimeoutException);
    EXPECT_GT(failing.calls, 1);
}

}  // namespace
