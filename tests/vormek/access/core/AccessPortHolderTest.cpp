// The port holder: ids, events 15 and 16, scans, opening and closing by id, forwarded events and
// packets; the single-port holder.
#include "access/core/AccessPortHolder.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/core/KnxPortHolder.h"
#include "access/core/MockPort.h"
#include "connector/ConnectorNotificationHandler.h"
#include "support/LogCapture.h"
#include "support/PortProbes.h"
#include "utility/PropertyAttributes.h"

#include <gtest/gtest.h>

#include <condition_variable>

using vormek::access::AccessPortHolder;
using vormek::access::KnxPortHolder;
using vormek::access::MockPort;
using vormek::connector::PacketPtr;
using vormek::utility::PropertyCollection;

namespace {

// Builds the smallest description the holder accepts for a routing port: a port type plus the
// network interface to bind.
PropertyCollection routingDescription(const std::string& interface)
{
    PropertyCollection description;
    description.setProperty("port.type", std::string("knx.ip.routing"));
    description.setProperty("knx.ip.routing.network_interface", interface);
    return description;
}

// What the holder emits, with a wait for what arrives on a port's notification thread.
class HolderRecorder
{
public:
    // The scoped connections disconnect when the recorder is destroyed, so the lambdas that
    // capture `this` cannot run against a recorder that is gone.
    explicit HolderRecorder(AccessPortHolder& holder)
    {
        _events = holder.getEventSignal().connect([this](std::uint32_t event, std::uint32_t id) {
            std::lock_guard<std::mutex> guard(_mutex);
            events.emplace_back(event, id);
            _changed.notify_all();
        });
        _packets = holder.getPacketSignal().connect([this](std::uint32_t id, PacketPtr packet, std::int32_t direction) {
            std::lock_guard<std::mutex> guard(_mutex);
            packets.push_back({id, packet, direction});
            _changed.notify_all();
        });
    }

    template <class Predicate>
    bool waitFor(Predicate predicate)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate is re-checked on every notification while the lock is held. The result is
        // false if `ProbePatience` runs out before the predicate holds.
        return _changed.wait_for(lock, talvo::test::ProbePatience, [&] { return predicate(*this); });
    }
    // Copies taken under the lock: the port's notification thread may still add to the lists.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> eventsSoFar()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return events;
    }
    // Call inside a waitFor predicate, which holds the lock.
    bool hasEvent(std::uint32_t event, std::uint32_t id) const
    {
        return std::find(events.begin(), events.end(), std::make_pair(event, id)) != events.end();
    }

    struct Forwarded
    {
        std::uint32_t id;
        PacketPtr packet;
        std::int32_t direction;
    };
    std::vector<Forwarded> packetsSoFar()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return packets;
    }
    // These lists are written from the port's notification thread, so they are read only inside
    // `waitFor` predicates or through the copying accessors.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
    std::vector<Forwarded> packets;

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    boost::signals2::scoped_connection _events;
    boost::signals2::scoped_connection _packets;
};

// Ids keep counting up: after 1 and 2 are removed, the next port gets 3. Each addition emits event
// 15 with the new id, and each removal emits event 16 with id 0. Removals on an empty holder
// return false and emit nothing.
TEST(AccessPortHolder, IdsAreNeverReusedAndRemovalsCarryIdZero)
{
    AccessPortHolder holder;
    HolderRecorder recorder(holder);
    EXPECT_TRUE(holder.isEmpty());
    EXPECT_FALSE(holder.removePorts());
    EXPECT_FALSE(holder.removePort(7));
    EXPECT_TRUE(recorder.eventsSoFar().empty());

    EXPECT_EQ(holder.addPort(std::string("mock")), 1u);
    EXPECT_EQ(holder.addPort(std::make_shared<MockPort>()), 2u);
    // The holder stamps its id onto the port as the "port.id" property.
    EXPECT_EQ(holder.getPort(2, true)->getProperty("port.id").convert<int>(), 2);
    EXPECT_TRUE(holder.removePort(1));
    EXPECT_TRUE(holder.removePorts());
    EXPECT_EQ(holder.addPort(std::string("mock")), 3u);
    EXPECT_EQ(recorder.eventsSoFar(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                   {15, 1}, {15, 2}, {16, 0}, {16, 0}, {15, 3}}));
}

// A missing id gives null from `getPort(id, false)` and false from `closePort` and `hasPort`.
// Every other lookup throws "Unable to get access port". An unknown type, or a description with no
// "port.type", throws before anything is added, so no event is emitted.
TEST(AccessPortHolder, UnknownIdsAndTypes)
{
    AccessPortHolder holder;
    HolderRecorder recorder(holder);
    EXPECT_EQ(holder.getPort(9, false), nullptr);
    EXPECT_FALSE(holder.hasPort(9));
    EXPECT_FALSE(holder.closePort(9));
    for (const auto& call : std::vector<std::function<void()>>{[&] { holder.getPort(9, true); },
                                                               [&] { holder.openPort(9); },
                                                               [&] { holder.isPortOpen(9); },
                                                               [&] { holder.isUserPort(9); }}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "Unable to get access port");
        }
    }
    try {
        holder.addPort(std::string("knx.serial.ft12"));
        ADD_FAILURE() << "no exception";
    } catch (const vormek::access::UnsupportedPortTypeException& e) {
        EXPECT_EQ(e.code(), 0x1003);
        EXPECT_EQ(e.message(), "knx.serial.ft12");
    }
    EXPECT_THROW(holder.addPort(PropertyCollection()), vormek::access::UnsupportedPortTypeException);
    EXPECT_TRUE(holder.isEmpty());
    EXPECT_TRUE(recorder.eventsSoFar().empty());
}

TEST(AccessPortHolder, ScanReplacesEnumeratedPortsInOrderAndKeepsUserPorts)
{
    talvo::test::LogCapture log("vormek.access.AccessPortHolder");
    AccessPortHolder holder;
    // The user port takes id 1, so the enumerated mock added next has id 2, which is the id opened
    // below.
    const unsigned int user = holder.addPort(std::string("mock"));
    PropertyCollection mock;
    mock.setProperty("port.type", std::string("mock"));
    holder.setEnumeratedPorts({mock});
    const auto previous = holder.getEnumeratedPorts().at(0);
    holder.openPort(2);
    holder.openPort(user);
    ASSERT_TRUE(previous->isOpen());
    ASSERT_TRUE(holder.isPortOpen(user));
    // The recorder is attached only after setup, so it sees nothing but what the rescan emits.
    HolderRecorder recorder(holder);

    PropertyCollection described = routingDescription("10.0.0.2");
    vormek::utility::setDescription(described, "knx.ip.routing.network_interface", "Where");
    holder.setEnumeratedPorts({described, PropertyCollection(), routingDescription("10.0.0.1")});

    const auto texts = log.texts(Poco::Message::PRIO_WARNING);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("setEnumeratedPorts ", 0), 0u);
    EXPECT_EQ(texts[0].substr(texts[0].size() - 5), "empty");
    const auto ports = holder.getEnumeratedPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0]->getDescription(), "224.0.23.12 on 10.0.0.1");
    EXPECT_EQ(ports[1]->getDescription(), "224.0.23.12 on 10.0.0.2");
    // A description attribute set on the input property is carried over to the port. A property
    // that was not described, such as the multicast address, gets the text "Multicast Address".
    EXPECT_EQ(vormek::utility::getDescription(*ports[1], "knx.ip.routing.network_interface"), "Where");
    EXPECT_EQ(vormek::utility::getDescription(*ports[1], "knx.ip.routing.multicast_address"), "Multicast Address");
    // The first port of the new list takes id 3, the next id after 1 and 2. Id 2 is never reused.
    EXPECT_EQ(ports[0]->getProperty("port.id").convert<int>(), 3);
    // The enumerated port being replaced is closed and removed, while the user port keeps both its
    // place and its open state.
    EXPECT_FALSE(previous->isOpen());
    EXPECT_FALSE(holder.hasPort(2));
    EXPECT_TRUE(holder.isUserPort(user));
    EXPECT_TRUE(holder.isPortOpen(user));
    EXPECT_EQ(holder.getUserPorts().size(), 1u);
    // Replacing enumerated ports emits no add (15) or remove (16) event, only events below 15.
    for (const auto& [event, id] : recorder.eventsSoFar())  // only the closing of the replaced port
        EXPECT_LT(event, 15u);
}

TEST(AccessPortHolder, ForwardsEventsAndPacketsWithThePortId)
{
    AccessPortHolder holder;
    HolderRecorder recorder(holder);
    holder.addPort(std::string("mock"));
    holder.addPort(std::string("mock"));
    // Two ports are added first, so this port's id is 3, which is the "port.id" checked on the
    // forwarded packet.
    const unsigned int id = holder.addPort(std::string("mock"));
    holder.openPort(id);
    // Events from opening a port arrive on its notification thread after `openPort` returns, so
    // the test waits for them rather than checking at once.
    EXPECT_TRUE(recorder.waitFor([&](const HolderRecorder& r) { return r.hasEvent(2, id); }));
    EXPECT_TRUE(recorder.waitFor([&](const HolderRecorder& r) { return r.hasEvent(1, id); }));

    auto packet = std::make_shared<vormek::access::KnxPacket>(std::vector<unsigned char>{0x29, 0x00});
    // A packet the port receives is forwarded with the port's id and direction 0, and "port.id" is
    // stamped into its properties.
    holder.getPort(id, true)->notifyRx(packet);
    ASSERT_TRUE(recorder.waitFor([](const HolderRecorder& r) { return !r.packets.empty(); }));
    const auto first = recorder.packetsSoFar().front();
    EXPECT_EQ(first.id, id);
    EXPECT_EQ(first.direction, 0);
    EXPECT_EQ(first.packet->toPropertyCollection().getProperty("port.id").convert<int>(), 3);

    // `closePorts` closes every port but keeps it in the holder.
    holder.closePorts();
    EXPECT_FALSE(holder.isPortOpen(id));
    EXPECT_TRUE(holder.hasPort(id));
    EXPECT_TRUE(recorder.waitFor([&](const HolderRecorder& r) { return r.hasEvent(4, id); }));

    holder.openPort(id);
    const auto port = holder.getPort(id, true);
    const std::size_t events = recorder.eventsSoFar().size();
    // Unlike `removePorts`, `closeAndRemovePorts` emits no event 16 for its removals; every event
    // after the snapshot is below 15.
    holder.closeAndRemovePorts();
    EXPECT_FALSE(port->isOpen());
    EXPECT_TRUE(holder.isEmpty());
    const auto all = recorder.eventsSoFar();
    for (std::size_t i = events; i < all.size(); ++i)
        EXPECT_LT(all[i].first, 15u);
}

// The holder repeats the held port's events without an id. The count must be exactly 1, so event 2
// from opening the port is not repeated twice.
TEST(KnxPortHolder, RepeatsTheHeldPortAndMindsTheReleaseGuard)
{
    KnxPortHolder holder;
    auto port = std::make_shared<MockPort>();
    ASSERT_TRUE(holder.holdPort(port));
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint32_t> events;
    boost::signals2::scoped_connection connection = holder.getEventSignal().connect([&](std::uint32_t event) {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(event);
        changed.notify_all();
    });
    port->open();
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, talvo::test::ProbePatience,
                                     [&] { return std::count(events.begin(), events.end(), 2u) == 1; }));
    }

    bool allowed = false;
    // While the guard returns false, `releasePort` leaves the held port both held and open.
    holder.setReleaseGuard([&] { return allowed; });
    holder.releasePort();
    EXPECT_EQ(holder.getPort(), port);
    EXPECT_TRUE(port->isOpen());
    EXPECT_FALSE(holder.holdPort(std::make_shared<MockPort>()));  // the guard keeps the held one

    allowed = true;
    // Once the guard allows it, releasing closes the held port and clears the holder, so `getPort`
    // returns null.
    holder.releasePort();
    EXPECT_EQ(holder.getPort(), nullptr);
    EXPECT_FALSE(port->isOpen());
    holder.releasePort();  // nothing held: nothing happens
}

TEST(KnxPortHolder, RepeatsThePacketsOfTheHeldPortOnly)
{
    KnxPortHolder holder;
    std::vector<std::pair<PacketPtr, std::int32_t>> repeated;
    boost::signals2::scoped_connection connection = holder.getPacketSignal().connect(
        [&](PacketPtr packet, std::int32_t direction) { repeated.emplace_back(packet, direction); });
    // Ports whose signals are emitted at once, in the reporting thread.
    auto makePort = [] {
        // A bare `Connector` with this handler emits its signals at once in the calling thread, so
        // `repeated` can be checked without waiting.
        auto port = std::make_shared<vormek::connector::Connector>();
        port->setNotificationHandler(std::make_unique<vormek::connector::ConnectorNotificationHandler>(*port));
        return port;
    };
    const auto first = makePort();
    const auto second = makePort();
    const auto received = std::make_shared<vormek::connector::Packet>(std::vector<unsigned char>{0x29});
    const auto sent = std::make_shared<vormek::connector::Packet>(std::vector<unsigned char>{0x11});

    ASSERT_TRUE(holder.holdPort(first));
    first->notifyRx(received);
    first->notifyTx(sent);
    // Received packets are repeated with direction 0 and sent packets with direction 1, in the
    // order they were reported.
    EXPECT_EQ(repeated, (std::vector<std::pair<PacketPtr, std::int32_t>>{{received, 0}, {sent, 1}}));

    repeated.clear();
    // Holding a second port replaces the first, and from then on the first port's packets are no
    // longer repeated.
    ASSERT_TRUE(holder.holdPort(second));
    first->notifyRx(received);
    second->notifyTx(sent);
    EXPECT_EQ(repeated, (std::vector<std::pair<PacketPtr, std::int32_t>>{{sent, 1}}));

    repeated.clear();
    // After release, no port is held, so packets from either port are dropped.
    holder.releasePort();
    second->notifyRx(received);
    EXPECT_TRUE(repeated.empty());
}

TEST(KnxPortHolder, KeepsSevenPortDescriptionListsForTheUserInterface)
{
    KnxPortHolder holder;
    // `PortDescriptionListCount` lists are kept, indexed from 0, and all start empty.
    for (std::size_t list = 0; list < KnxPortHolder::PortDescriptionListCount; ++list)
        EXPECT_TRUE(holder.getPortDescriptions(list).empty()) << list;
    EXPECT_EQ(KnxPortHolder::PortDescriptionListCount, 7u);
    // The list is returned by reference, so this push fills only the holder's list 6. Index 7 is
    // out of range and throws `InvalidArgumentException`.
    holder.getPortDescriptions(6).push_back(routingDescription("eth0"));
    EXPECT_EQ(holder.getPortDescriptions(6).size(), 1u);
    EXPECT_TRUE(holder.getPortDescriptions(0).empty());
    EXPECT_THROW(holder.getPortDescriptions(7), Poco::InvalidArgumentException);
}

}  // namespace
