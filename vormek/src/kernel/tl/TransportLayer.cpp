/*
 * Routes connection-oriented telegrams to one TransportLayerConnection per partner address, kept
 * in _connections and registered with the protocol stack while it lives. handleTx, handleRx and
 * handleTxRefused find the partner through connectionAddressOf. They create a connection only for
 * outgoing packets, and process drops any connection that ends CLOSED, including after a throw. An
 * internal link-end packet with context 0 ends every connection at once. _linkEnding then refuses
 * new connections until a link-gone packet clears it.
 */
#include "kernel/tl/TransportLayer.h"

#include "kernel/KernelException.h"
#include "kernel/core/ProtocolStack.h"
#include "knx/Telegrams.h"
#include "knx/Tpdu.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::kernel {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.kernel.TransportLayer");
    return instance;
}

}  // namespace

TransportLayer::TransportLayer(ConnectionTimerFactory timers, OwnAddress ownAddress)
    : ProtocolLayer("Transport Layer")
    , _timers(std::move(timers))
    , _ownAddress(std::move(ownAddress))
{
}

TransportLayer::~TransportLayer() = default;

void TransportLayer::start()
{
}

void TransportLayer::stop()
{
    // Ends connections as if the link were up, so each one sends its T_Disconnect.
    endConnections(true);
}

void TransportLayer::endConnections(bool linkUp)
{
    // A failing shutdown is logged and the rest are still ended; the map is cleared only after the
    // loop.
    for (auto& [address, connection] : _connections) {
        try {
            connection->shutdown(linkUp);
        } catch (const Poco::Exception& e) {
            logger().error(fmt::format("Closing connection 0x{:04X} failed: {}", address, e.displayText()));
        }
    }
    _connections.clear();
}

ProtocolPacket::Ptr TransportLayer::makeLinkEndEvent(bool linkUp)
{
    // Context 0 tells it apart from a connection's timer events, whose context is their partner
    // address.
    auto packet = std::make_shared<ProtocolPacket>(1, 0, ProtocolPacket::Down);
    packet->setKnxPacket(std::make_shared<access::KnxPacket>(
        std::vector<unsigned char>{linkUp ? LinkEndingEvent : LinkGoneEvent}));
    return packet;
}

unsigned short TransportLayer::connectionAddressOf(const ProtocolPacket& packet)
{
    // Internal packets and already-routed packets carry the partner address as context, e.g. a
    // timer event of connection 0x1101 yields 0x1101.
    if (packet.isInternal() || packet.getContext() != 0)
        return static_cast<unsigned short>(packet.getContext());
    knx::cemi::L_Data frame;
    try {
        frame.decode(packet.getKnxPacket()->getBuffer());
    } catch (const Poco::Exception&) {
        return 0;
    }
    if (!frame.isValid())
        return 0;
    const knx::TpduType tpdu = knx::getTpduType(frame);
    // Relies on the TPDU enum order: only types from T_Data_Connected to T_NAK are
    // connection-oriented.
    if (tpdu < knx::T_Data_Connected || tpdu > knx::T_NAK)
        return 0;
    // For L_Data.req (0x11) and L_Data.con (0x2E) the partner is the destination; for L_Data.ind
    // (0x29) it is the source.
    switch (frame.getMessageCode()) {
    case 0x11:
    case 0x2E: return frame.getDestinationAddress();
    case 0x29: return frame.getSourceAddress();
    default: return 0;
    }
}

void TransportLayer::handleTx(const ProtocolPacket::Ptr& packet)
{
    if (packet->isInternal() && packet->getContext() == 0) {
        const auto& bytes = packet->getKnxPacket()->getBuffer();
        if (!bytes.empty() && (bytes[0] == LinkEndingEvent || bytes[0] == LinkGoneEvent)) {
            // Only a link-gone packet clears the flag again.
            _linkEnding = bytes[0] == LinkEndingEvent;
            endConnections(_linkEnding);
        }
        // Marked Ignored so the event itself goes no further.
        packet->setError(Ignored, *this);
        return;
    }
    const unsigned short address = connectionAddressOf(*packet);
    // Connection-less or undecodable telegrams return untouched and travel on.
    if (address == 0)
        return;
    // Stored so that handleTxRefused and later layers find the connection from the context alone.
    packet->setContext(address);
    auto found = _connections.find(address);
    if (found != _connections.end()) {
        process(found->second, packet);
    } else if (_linkEnding && !packet->isInternal()) {
        // The port is closing: a T_Connect now would reach the device after its connections were
        // ended, and nothing would end the new one.
        packet->setError(Disconnected, *this);
    } else {
        // Throws NoMoreConnectionsException once 100 connections exist.
        process(createConnection(address), packet);
    }
}

void TransportLayer::handleRx(const ProtocolPacket::Ptr& packet)
{
    const unsigned short address = connectionAddressOf(*packet);
    if (address == 0)
        return;
    packet->setContext(address);
    auto found = _connections.find(address);
    // Received connection-oriented telegrams never open a connection.
    if (found == _connections.end()) {
        packet->setError(Ignored, *this);
        return;
    }
    process(found->second, packet);
}

void TransportLayer::handleTxRefused(const ProtocolPacket::Ptr& packet)
{
    auto found = _connections.find(connectionAddressOf(*packet));
    if (found == _connections.end())
        return;
    const TransportLayerConnection::Ptr connection = found->second;
    connection->refused(*packet);
    // A refused T_Connect that cannot have gone out closes its connection, which is dropped here.
    if (connection->getState() == TransportLayerConnection::Closed)
        removeConnection(connection->getAddress());
}

bool TransportLayer::sendsOnReceive(const ProtocolPacket& packet) const
{
    const unsigned short address = connectionAddressOf(packet);
    if (address == 0)
        return false;
    auto found = _connections.find(address);
    // Asks the connection, which simulates its transition without changing state.
    return found != _connections.end() && found->second->sendsOn(packet);
}

TransportLayerConnection::Ptr TransportLayer::getConnection(unsigned short address) const
{
    auto found = _connections.find(address);
    return found != _connections.end() ? found->second : nullptr;
}

TransportLayerConnection::Ptr TransportLayer::createConnection(unsigned short address)
{
    if (logger().information())
        logger().information(fmt::format("Creating connection for 0x{:04X}", address));
    if (_connections.size() >= MaxConnections) {
        logger().error("Internal connection limit reached, no additional connections can be created");
        throw NoMoreConnectionsException();
    }
    auto connection = std::make_shared<TransportLayerConnection>(*this, address, _timers, _ownAddress);
    _connections.emplace(address, connection);
    // The stack learns of the connection before the first packet is processed on it.
    getProtocolStack().addConnection(address);
    return connection;
}

void TransportLayer::removeConnection(unsigned short address)
{
    if (logger().information())
        logger().information(fmt::format("Removing connection 0x{:04X}", address));
    _connections.erase(address);
    getProtocolStack().removeConnection(address);
}

void TransportLayer::process(const TransportLayerConnection::Ptr& connection, const ProtocolPacket::Ptr& packet)
{
    const unsigned short address = static_cast<unsigned short>(packet->getContext());
    try {
        connection->process(packet);
    } catch (...) {
        // A CLOSED connection is removed even when processing throws; the exception then
        // propagates.
        if (connection->getState() == TransportLayerConnection::Closed)
            removeConnection(address);
        throw;
    }
    if (connection->getState() == TransportLayerConnection::Closed)
        removeConnection(address);
}

}  // namespace vormek::kernel
