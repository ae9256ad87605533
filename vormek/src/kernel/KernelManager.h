// KernelManager: the protocol stack that the service port manager owns. init assembles the layers
// over one open KNX port (the link layer, and with `remote` the kernel's transport layer above it);
// sendAndWaitForConfirm is the operation every service request rests on: send one cEMI telegram
// down the stack and wait until it is confirmed, opening the transport connection first when the
// telegram is connection-oriented, and turning the transport layer's indications into kernel
// exceptions.
//
// Confirmations reach the caller through a scoped receive queue on the stack, which the stack fills
// when it publishes a received telegram; several callers may wait at once, each picks its own by
// address. The waits wake when a telegram arrives and when wakeWaiters is called: by the stack's
// stop, by the port's closing and closed events (on the port's notification thread), and by
// whoever cancels (the service port). A woken wait looks at the stopped stack and at the caller's
// wake check, so no caller waits out its time-out for a confirmation that cannot come. Requests to
// one individual address take turns (DestinationTurns): the transport layer has one connection per
// partner.
//
// Connection-oriented data goes on a connection that can carry it. When the transport layer turns
// it away before it goes out (the partner ended the connection first, also with a late T_Disconnect
// of an earlier connection that crossed this one's T_Connect; or the connection still waits for
// the acknowledgement of a telegram whose sender gave up, for instance one the interface confirmed
// negatively), nothing of the request reached the line: the connection is ended and a new one
// carries the data, once. A partner that ends that one too before the data goes out (or answers
// both T_Connects with T_Disconnect) turns the connection down (ConnectionFailedRejectedException).
// Data that went out is never sent on another connection: a partner that ends the connection
// before its T_ACK may have taken it all the same (it may act before it acknowledges), so the
// request ends (PartnerDisconnectedException, a DisconnectedException), and the caller learns that
// its telegram went out (handedOver).
//
// Transport connections live no longer than the port's link (KnxPort's link-end signal): when the
// port is about to close, the kernel ends each with T_Disconnect while the link still carries it
// (the closing thread waits up to LinkEndWaitMs for the worker to send them); when the port opens
// or closes after its link ended by itself, the connections of the old link are dropped without a
// word, so that none is ended later from another address. Either way their waiters get the
// disconnect indication. From a closing port's announcement until its next link no connection
// starts, and a connect that the closing cuts short fails as disconnected, not as refused by the
// device.
//
// With the kernel's transport layer, a connection takes only what its partner addresses to this
// side's individual address on the port's link (a tunnel's own address, else the interface's), as
// the port tells it when the connection begins: a tunnel opened again gets another one.
//
// A Request describes one response wait of the service port: the receive queue to take telegrams
// from, the template each candidate is decoded into, and what makes a candidate the answer (the
// expected addresses, or a match function bound to the caller's inputs and the template).
#pragma once

#include "access/core/KnxPort.h"
#include "kernel/DestinationTurns.h"
#include "kernel/core/ProtocolStack.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <functional>
#include <optional>

namespace vormek::knx {
class AbstractFrame;
}

namespace vormek::knx::cemi {
class Frame;
}

namespace vormek::connector {
class ScopedQueueConnectorRxQueue;
}

namespace vormek::kernel {

class KernelManager : public ProtocolStack
{
public:
    using Ptr = std::shared_ptr<KernelManager>;

    static constexpr unsigned int ConnectConfirmTimeoutMs = 1000;
    // Connections opened for one connection-oriented telegram at most (see above).
    static constexpr int ConnectAttempts = 2;
    // How long a closing port waits for the T_Disconnects of the kernel's connections.
    static constexpr long LinkEndWaitMs = 250;

    // Called before a wait and whenever it is woken; what it throws ends the wait.
    using WakeCheck = std::function<void()>;

    KernelManager();
    ~KernelManager() override;

    struct Request
    {
        // Tests the template after a candidate was decoded into it.
        using MatchFunction = std::function<bool()>;
        // Whether the caller has been cancelled (empty: never).
        using CancelCheck = std::function<bool()>;

        // Matches a valid template whose source and destination equal the expected ones (0 = any).
        Request(CancelCheck cancelled, connector::Connector& queue, knx::AbstractFrame& response,
                unsigned short source, unsigned short destination);
        // Matches a valid template for which the function returns true.
        Request(CancelCheck cancelled, connector::Connector& queue, knx::AbstractFrame& response,
                MatchFunction match);

        // One packet from the queue within the time-out (Poco::TimeoutException when none comes):
        // the packet when it matches (the template then holds it decoded), else an empty pointer.
        // services::OperationCancelledException (0x2003) when the caller has been cancelled.
        // The end of the transport connection to `partner` ends the wait once the queue holds
        // nothing more (an answer queued before it still counts): services::ResponseTimeoutException
        // (0x2004) when the partner said nothing in time: this side ended it for the partner's
        // silence (the disconnect confirmation, or the failed indication when the partner never
        // acknowledged this side's data) or the partner ended it itself (the indication that names
        // the partner), whichever idle time-out came first; services::DisconnectedException
        // (0x2010) for any other end (the link's end, a protocol error). An end
        // followed in the queue by the confirmation of a new T_Connect to the partner was that of
        // an earlier connection (the queue opens before the request goes out, and the request may
        // have needed a new connection) and does not count.
        connector::PacketPtr receiveMatching(unsigned long timeoutMs) const;

        CancelCheck cancelled;
        connector::Connector& queue;
        knx::AbstractFrame& response;
        unsigned short source = 0;
        unsigned short destination = 0;
        MatchFunction match;
        // The device whose transport connection carries the answer (0: connection-less).
        unsigned short partner = 0;

    private:
        // Throws the end of the partner's connection that the wait has seen.
        [[noreturn]] void throwConnectionEnd() const;

        // The end of the partner's connection seen in the queue, if any: true when this side ended
        // it for the partner's silence.
        mutable std::optional<bool> _connectionEnd;
    };

    // Adds the layers and chooses the port stack's transport layer: the interface's own
    // (local) without `remote`, the pass-through one with it. From now on the port's closing
    // wakes the waiters.
    void init(const access::KnxPort::Ptr& port, bool remote);

    // Returns once the telegram is confirmed positively. ConfirmTimeoutException (0x300B) for
    // connection-oriented data that the partner never acknowledges; InterfaceConfirmTimeoutException
    // (0x300B) for a telegram (a T_Connect, connection-oriented data or a connection-less telegram)
    // that the interface never confirms, whether the port waits for the confirmation itself (its
    // 0x100A becomes this) or leaves it to the kernel ("knx.lazy_confirm");
    // NegativeConfirmException (0x3006; the connection of connection-oriented data goes on
    // repeating it), DisconnectedException (0x3004), ConnectionFailedNoResponseException /
    // ConnectionFailedRejectedException (0x300A), KernelException "Protocol stack stopped"
    // (0x3000) once the stack stops, what the wake check throws, or the exception of a layer that
    // refused the telegram (the kernel's as a KernelException class, carrying the port's exception
    // below the link layer as its nested one, whose type tells a refusal). A telegram to one individual
    // address runs in that address's turn. A connection-oriented telegram that fails otherwise than
    // by its negative confirmation (a time-out, a wake check that ends the wait) ends the
    // connection that carries it with T_Disconnect while the port is open: nobody waits for it
    // any more, and the next request opens a connection of its own. A wake check that ends the wait
    // also ends the port's wait for the interface's confirmation of the caller's own telegram (the
    // sender's ConfirmWaits watch; not that of another connection's telegram that the stack sends on
    // the caller's thread), so a cancel is heard at once, also while a T_Connect waits for its
    // L_Data.con; the caller of a negatively confirmed data telegram that gives up its repetitions
    // ends the connection with endConnection. handedOver, when given, tells afterwards (also when
    // the call throws) whether the telegram (a connection-oriented one's data) went to the port's
    // link: from then on the device may have it, whatever else happens.
    void sendAndWaitForConfirm(const access::KnxPacket::Ptr& packet, unsigned int timeoutMs,
                               const WakeCheck& check = {}, bool* handedOver = nullptr);
    // Opens the transport connection to the telegram's destination unless one is open.
    // DisconnectedException (0x3004) when the port's link ends meanwhile.
    void ensureConnection(const knx::cemi::Frame& telegram, const WakeCheck& check = {});
    // The confirmation or disconnect indication for the address within the time-out; on time-out
    // ConfirmTimeoutException when the confirmation is the partner's acknowledgement
    // (`acknowledged`: connection-oriented data), else InterfaceConfirmTimeoutException. The failed
    // disconnect indication ends data with ConfirmTimeoutException too (its connection ended
    // because the partner acknowledged none of its sendings), anything else with
    // ConnectionFailedNoResponseException.
    void waitForConfirm(connector::ScopedQueueConnectorRxQueue& queue, unsigned short address, unsigned int timeoutMs,
                        const WakeCheck& check, bool acknowledged);
    // Waits for the address's turn (see DestinationTurns); the stack's stop and the check end the wait.
    DestinationTurns::Turn takeTurn(unsigned short address, const WakeCheck& check);
    // KernelException "Protocol stack stopped" once the stack stopped, then the check.
    void checkAwake(const WakeCheck& check) const;
    // Wakes every wait for a confirmation, an answer or a turn: each looks at once at the stack
    // and its wake check, and goes on waiting when neither ends it.
    void wakeWaiters() override;
    // The port's link ends (KnxPort's link-end signal): every transport connection ends, with its
    // T_Disconnect while the link is up (waited for up to LinkEndWaitMs).
    void endConnections(bool linkUp);
    // Ends the kernel's connection to the address, if any, with T_Disconnect, so that nothing more
    // of what it carries goes out; withoutConfirm: the interface's confirmation of the T_Disconnect
    // is not waited for (a caller that gave up). Never throws.
    void endConnection(unsigned short address, bool withoutConfirm = false);

private:
    // Passes the port's closing events on to wakeWaiters until the kernel goes.
    class PortWatch;

    // Whether the wake check ends the caller's wait now (it has given up, the port closes, the stack stopped).
    bool hasGivenUp(const WakeCheck& check) const;

    // A T_Data_Connected telegram on a connection that can carry it (see above); `sent` as in
    // sendAndConfirm.
    void sendConnected(const knx::cemi::Frame& telegram, const access::KnxPacket::Ptr& packet, unsigned int timeoutMs,
                       const WakeCheck& check, bool& sent);
    // Sends on the stack and waits for the confirmation; the wake check runs first, so a caller
    // whose port closed sends nothing and learns it at once. False, with nothing sent, when the
    // transport layer turned the telegram away (Disconnected or Rejected: its connection has ended
    // or is busy, or the link ends). When the port refused the telegram because its L_Data.con was
    // negative: NegativeConfirmException (0x3006), as for any negative confirmation; the port's
    // other errors pass as the stack throws them. `sent` is set once the port had the telegram
    // (also when it failed the send, unless it was not open or its KNXnet/IP server refused the
    // telegram with an error status).
    bool sendAndConfirm(connector::ScopedQueueConnectorRxQueue& queue, const access::KnxPacket::Ptr& packet,
                        unsigned short address, unsigned int timeoutMs, const WakeCheck& check, bool& sent);
    // Whether the L_Data.con of the telegram (its destination and kind of TPDU) that the port
    // received before it refused the send is negative. The port fails such a send only after its
    // L_Data.con came, and every receive queue of the port got it in the same delivery: it is looked
    // for without waiting, so that any other refusal (a closed port) reaches the caller at once. The
    // confirmation of another telegram to the same address that the stack sent just before (a
    // deferred T_ACK) is passed over.
    static bool hasNegativeConfirm(connector::ScopedQueueConnectorRxQueue& portQueue, const access::KnxPacket& packet);

    // The port of init; its received confirmations explain a send it refused.
    access::KnxPort::Ptr _port;
    DestinationTurns _turns;
    std::shared_ptr<PortWatch> _portWatch;
    boost::signals2::scoped_connection _portEvents;
    boost::signals2::scoped_connection _portLinkEnd;
    // Set on the closing thread when an open link is about to end, cleared when the next begins.
    std::atomic<bool> _linkEnding{false};
};

}  // namespace vormek::kernel
