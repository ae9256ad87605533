// TransportLayer: the kernel's connection-oriented KNX transport layer ("Transport Layer"), placed
// by the kernel manager above the link layer when services talk to a device on the bus.
//
// Per remote individual address it keeps one TransportLayerConnection (at most 100), created by the
// first connection-oriented telegram that the layer above sends to that address (or a time-out
// event) and removed as soon as it is CLOSED again. Telegrams going down and coming up are routed
// to the connection of their partner; connection-less telegrams pass untouched, and incoming
// connection-oriented telegrams of partners without a connection are dropped (Ignored).
#pragma once

#include "kernel/core/ProtocolLayer.h"
#include "kernel/tl/ConnectionTimer.h"
#include "kernel/tl/TransportLayerConnection.h"

#include <map>

namespace vormek::kernel {

class TransportLayer : public ProtocolLayer
{
public:
    static constexpr std::size_t MaxConnections = 100;

    explicit TransportLayer(ConnectionTimerFactory timers = makePoolConnectionTimer);
    ~TransportLayer() override;

    void start() override;
    // Closes every connection: timers stopped, T_Disconnect sent, disconnect indication published.
    void stop() override;
    void handleTx(const ProtocolPacket::Ptr& packet) override;
    void handleRx(const ProtocolPacket::Ptr& packet) override;

    // The remote address of the packet's connection (stored as its context), 0 for none.
    static unsigned short connectionAddressOf(const ProtocolPacket& packet);

    // For inspection on the worker thread: the connection of the address, or empty.
    TransportLayerConnection::Ptr getConnection(unsigned short address) const;
    std::size_t getConnectionCount() const { return _connections.size(); }

private:
    TransportLayerConnection::Ptr createConnection(unsigned short address);
    void removeConnection(unsigned short address);
    // Processes the packet on the connection and drops the connection once it is CLOSED.
    void process(const TransportLayerConnection::Ptr& connection, const ProtocolPacket::Ptr& packet);

    ConnectionTimerFactory _timers;
    std::map<unsigned short, TransportLayerConnection::Ptr> _connections;
};

}  // namespace vormek::kernel
