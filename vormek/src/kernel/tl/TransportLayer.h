// TransportLayer: the kernel's connection-oriented KNX transport layer ("Transport Layer"), placed
// by the kernel manager above the link layer when services talk to a device on the bus.
//
// Per remote individual address it keeps one TransportLayerConnection (at most 100), created by the
// first connection-oriented telegram that the layer above sends to that address (or a time-out
// event) and removed as soon as it is CLOSED again. Telegrams going down and coming up are routed
// to the connection of their partner; connection-less telegrams pass untouched, and incoming
// connection-oriented telegrams of partners without a connection are dropped (Ignored). A
// connection takes only what its partner addresses to this side's individual address (ownAddress).
//
// The end of the port's link reaches the layer as an internal packet (makeLinkEndEvent) on the
// worker: every connection then ends at once, with its T_Disconnect while the link is still up.
// From the end of a link that is still up (the port is closing) until a new link begins, no
// connection starts: a telegram that would open one is refused (Disconnected) before anything goes
// out, so no device is left with a connection that nobody will end.
#pragma once

#include "kernel/core/ProtocolLayer.h"
#include "kernel/tl/ConnectionTimer.h"
#include "kernel/tl/TransportLayerConnection.h"

#include <functional>
#include <map>

namespace vormek::kernel {

class TransportLayer : public ProtocolLayer
{
public:
    static constexpr std::size_t MaxConnections = 100;
    // The byte of the internal link-end packet (context 0): the link is still up, or gone.
    static constexpr unsigned char LinkEndingEvent = 2;
    static constexpr unsigned char LinkGoneEvent = 3;

    // This side's individual address on the port's link, as the partners address it (0: unknown).
    using OwnAddress = std::function<unsigned short()>;

    // ownAddress is read as each connection begins; without it every destination counts.
    explicit TransportLayer(ConnectionTimerFactory timers = makeConnectionTimers(), OwnAddress ownAddress = {});
    ~TransportLayer() override;

    void start() override;
    // Closes every connection: timers stopped, T_Disconnect sent, disconnect indication published.
    void stop() override;
    // A link-end packet ends every connection (see endConnections); other packets go to the
    // connection of their partner, and refused (Disconnected) when there is none while the link ends.
    void handleTx(const ProtocolPacket::Ptr& packet) override;
    void handleRx(const ProtocolPacket::Ptr& packet) override;
    // The link refused a telegram of a connection: a T_Connect that cannot have gone out ends its
    // connection at once, as failed, before its sender learns of the refusal; the connection's
    // L_Data.con that may still come up then finds none. One that may have reached the device
    // keeps its connection, for a T_Disconnect to end it.
    void handleTxRefused(const ProtocolPacket::Ptr& packet) override;
    // True when the packet's connection would answer it (T_ACK, T_NAK, T_Disconnect, repetition).
    bool sendsOnReceive(const ProtocolPacket& packet) const override;

    // The remote address of the packet's connection (stored as its context), 0 for none.
    static unsigned short connectionAddressOf(const ProtocolPacket& packet);
    // The internal packet that tells the layer that the port's link ends.
    static ProtocolPacket::Ptr makeLinkEndEvent(bool linkUp);

    // For inspection inside a walk: the connection of the address, or empty.
    TransportLayerConnection::Ptr getConnection(unsigned short address) const;
    std::size_t getConnectionCount() const { return _connections.size(); }

private:
    // Ends and drops every connection: T_Disconnect only while the link is up, the disconnect
    // indication always.
    void endConnections(bool linkUp);
    TransportLayerConnection::Ptr createConnection(unsigned short address);
    void removeConnection(unsigned short address);
    // Processes the packet on the connection and drops the connection once it is CLOSED.
    void process(const TransportLayerConnection::Ptr& connection, const ProtocolPacket::Ptr& packet);

    ConnectionTimerFactory _timers;
    OwnAddress _ownAddress;
    std::map<unsigned short, TransportLayerConnection::Ptr> _connections;
    // From the link-end packet of a link that is still up until that of the next link.
    bool _linkEnding = false;
};

}  // namespace vormek::kernel
