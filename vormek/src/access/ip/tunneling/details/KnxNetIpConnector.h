// KnxNetIpConnector: the client end of one KNXnet/IP connection (tunnelling or device management)
// to a KNXnet/IP server, over UDP or TCP.
//
// It owns a socket layer and a transport layer (built by openImpl, linked, dropped by closeImpl)
// and runs the connection protocol over them: CONNECT_REQUEST, the CONNECTIONSTATE_REQUEST
// heartbeat, DISCONNECT_REQUEST in both directions and data requests with channel id and
// sequence counters in both directions. What kind of connection it is and how its requests look
// is fixed by a subclass (TunnelingConnector, DeviceConfigurationConnector); the tunnelling port
// owns one of each.
//
// As a QueueConnector: send runs txImpl in the caller's thread (reconnecting first when the
// connection has ended); the receive worker runs rxImpl back to back; received telegrams leave
// as KnxPackets through notifyRx, every frame read or written as a KnxNetIpPacket; state changes
// leave as events 1-4 and 5 terminated, 6 bus connected, 7 bus disconnected. When the reading ends
// (the server closes its TCP stream, the stream turns out corrupt, the socket fails) the worker
// ends quietly, the socket is closed and a standing connection ends with events 5 and 4; the
// server's end is information, a fault is one error line. That end (PortClosedException for the
// server's orderly close, else the fault), like a heartbeat that gave up (its unanswered state
// request, its error status, its socket error), the server's DISCONNECT_REQUEST
// (PortClosedException; the socket stays open and the worker reads on) and a data request that the
// server refused or left unacknowledged (its failure, which also goes to its sender), is kept as the
// connection's end: the first cause, until the next connect or the connector's close. The owner
// learns it before the connection reads as ended (setEndObserver), the requests that find the
// connection ended from endFault. A refusal that says only that the server cannot reach its KNX
// subnet (status 0x27) leaves the connection standing.
//
// Threads: the caller; the receive worker (dispatch, acknowledges, DISCONNECT_RESPONSE); the
// heartbeat timer on the shared pool. The exchange lock keeps connect, disconnect, heartbeat and
// data requests one at a time on the wire. A timer callback that ends the connection never waits
// for another timer (it only cancels their ticks); close ends the connection, makes the exchanges
// of every other thread give up at once (exchangesAbandoned; their waits for the exchange lock and
// for answers are woken), then waits for the timer callbacks, so that no worker of the connector
// runs once close has returned. An abandoned connector (Connector::abandon) gives up every exchange
// in the same way, but the farewell of its close.
//
// How a connection ends decides how long its DISCONNECT_REQUEST is waited for: a connection that
// failed (heartbeat or data request unanswered) sends it once without waiting, and ends (events 3,
// 5, 4) under the exchange lock, so that a data request waiting for its turn fails with the loss
// instead of going on the wire; close sends it once and waits at most disconnectOnCloseMs (an
// unanswered one is logged, close succeeds all the same); only a
// connection ended on purpose while the server answers (idle close, layer change) runs the whole
// exchange with its repetitions.
#pragma once

#include "access/ip/tunneling/details/StoppableTimer.h"
#include "access/ip/tunneling/details/KnxNetIpTimings.h"
#include "connector/QueueConnector.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vormek::knx {
class DataRequestBody;
class Hpai;
class KnxNetIpFrame;
}

namespace vormek::access {

class KnxNetIpSocketLayer;
class KnxNetIpTransportLayer;

class KnxNetIpConnector : public connector::QueueConnector
{
public:
    using Ptr = std::shared_ptr<KnxNetIpConnector>;

    // Events of a connection beyond the connector's own 0-4 and 12.
    enum ConnectionEvent : unsigned long {
        TerminatedEvent = 5,
        BusConnectedEvent = 6,
        BusDisconnectedEvent = 7,
    };

    // KNXnet/IP host protocol codes.
    static constexpr unsigned char ProtocolUdp = 1;
    static constexpr unsigned char ProtocolTcp = 2;

    // Builds the socket layer of a connection: (connector, local interface, server address,
    // server port, host protocol code). The default makes a UdpSocketLayer for code 1 and a
    // TcpSocketLayer for any other.
    using SocketLayerFactory = std::function<std::shared_ptr<KnxNetIpSocketLayer>(
        KnxNetIpConnector&, const std::string&, const std::string&, unsigned short, unsigned char)>;

    KnxNetIpConnector();
    ~KnxNetIpConnector() override;

    // Stores the five values; nothing else.
    void setConnectionParameters(const std::string& localInterface, const std::string& serverAddress,
                                 unsigned short serverPort, unsigned char transportProtocol, bool natMode);
    // setConnectionParameters, then open.
    void openConnection(const std::string& localInterface, const std::string& serverAddress,
                        unsigned short serverPort, unsigned char transportProtocol, bool natMode);
    void setCoreVersion(unsigned char coreVersion);
    unsigned char getCoreVersion() const { return _coreVersion.load(); }
    // Protocol versions accepted in received headers and in stream framing (initially { 0x10 }).
    void setSupportedVersions(const std::vector<unsigned char>& versions);
    // Protocol version written into CONNECTIONSTATE_REQUEST and DISCONNECT_REQUEST (0x10).
    void setProtocolVersion(unsigned char version);

    bool isConnected() const { return _connected.load(); }
    unsigned char getChannelId() const { return _channelId.load(); }
    // The transport layer's send sequence counter (0 without one).
    unsigned char getSequenceCounter() const;
    // The CRD of the last accepted CONNECT_RESPONSE.
    std::vector<unsigned char> getCrd() const;
    unsigned char getTransportProtocol() const;

    // The connector's open; then, outside its lock, a reconnect (events 1, connect, 2) when the
    // connection has ended while the connector stayed open.
    void open() override;

    // Called with the end of a standing connection (see endFault), once, on the thread that ends
    // it, before the connection reads as ended (isConnected false): the owner puts it where its own
    // callers look. Set before open.
    using EndObserver = std::function<void(const Poco::Exception& end)>;
    void setEndObserver(EndObserver observer);

    // Test and embedding hooks; set before open.
    void setTimings(const KnxNetIpTimings& timings);
    KnxNetIpTimings getTimings() const;
    void setSocketLayerFactory(SocketLayerFactory factory);

    // Called by the layers.
    // Dispatches one received frame by service type (on the receive worker).
    void onRcvdKnxNetIpFrame(const connector::PacketPtr& packet);
    // The receive path has ended: stops the heartbeat, events 5 and 4.
    void onReceivePathTerminated();
    // What ended the connection without the owner's doing (the end of the server's stream, orderly
    // or not, a socket error, a heartbeat that gave up, the server's DISCONNECT_REQUEST, a data
    // request that failed), for as long as the connection that it ended is the last one (until the
    // next connect or the connector's close), however often asked; empty after any other end (close,
    // a layer change, the idle close). It is kept before the connection reads as ended.
    std::unique_ptr<Poco::Exception> endFault() const;
    // True on every thread but the closing one while close runs, and once the connector was
    // abandoned: their exchanges give up at once (a close's farewell still goes out).
    bool exchangesAbandoned() const;

protected:
    void openImpl() override;
    void closeImpl() override;
    // Every exchange under way and to come gives up (exchangesAbandoned).
    void abandonImpl() override;
    void txImpl(connector::PacketPtr packet) override;
    void rxImpl() override;

    // How the DISCONNECT_REQUEST of an ending connection is sent.
    enum class Farewell {
        Exchange,  // waits for the response, with the transport's repetitions
        OneTry,    // one attempt, waiting at most disconnectOnCloseMs (close)
        NoWait,    // sent once without waiting (a server that stopped answering)
    };

    virtual void connect();
    // Ends a standing connection: timers cancelled, the DISCONNECT_REQUEST as `farewell` says, the
    // receive worker and the socket stopped. The response's error status, or the wait's failure,
    // is thrown after the connection has ended all the same.
    void disconnect(Farewell farewell);
    virtual void buildConnectRequest(std::vector<unsigned char>& bytes) = 0;
    virtual void buildDataRequest(std::vector<unsigned char>& bytes, const std::vector<unsigned char>& cemi,
                                  unsigned char channelId, unsigned char sequenceCounter) = 0;
    virtual void buildDataAck(std::vector<unsigned char>& bytes, unsigned char channelId,
                              unsigned char sequenceCounter) = 0;
    virtual void onTunnelingRequest(const connector::PacketPtr& packet);
    virtual void onTunnelingFeature(const connector::PacketPtr& packet);
    virtual void onDeviceConfigurationRequest(const connector::PacketPtr& packet);
    virtual void onObjectServerFrame(const connector::PacketPtr& packet);

    // Host protocol code of the transport; 0.0.0.0:0 in NAT mode or over TCP, otherwise the local
    // interface and the socket's local port.
    void fillHpai(knx::Hpai& hpai);
    // A received data request: channel check, acknowledge and order over UDP, delivery as a
    // KnxPacket of the cEMI bytes.
    void onDataRequest(const std::vector<unsigned char>& cemi, unsigned char channelId, unsigned char sequenceCounter);
    // A received data request frame of the connection's kind: decoded into `request` (whose body
    // is `body`); an invalid one is logged (keys redacted) and dropped, a valid one goes on to
    // onDataRequest. `kind` names the request in the warning.
    void onDataRequestFrame(const connector::PacketPtr& packet, knx::KnxNetIpFrame& request,
                            const knx::DataRequestBody& body, const char* kind);
    // The data acknowledge (status 0) of the sequence counter, sent without waiting.
    void sendDataAck(unsigned char sequenceCounter);

    enum class SequenceCheck { Expected, Repeated, Invalid };
    // The receive-sequence rules over UDP: the expected counter is acknowledged and counted on,
    // the previous one acknowledged again; any other is neither.
    SequenceCheck acknowledgeInSequence(unsigned char sequenceCounter);

    // Thrown by a request of a connection that has ended: the fault that ended it; else, for a
    // request that was sent (`sent`) PortClosedException (it may have taken effect), for one that
    // was not PortOpenException.
    [[noreturn]] void throwConnectionEnded(bool sent) const;

    // Event 3, disconnect as `farewell` says (errors swallowed), events 5 and 4; the connector
    // stays open. Runs once per connection: a second caller (heartbeat and idle close at once)
    // returns at once. The fault, when given, is kept as the connection's end (endFault) unless
    // one is kept already.
    void closeConnection(Farewell farewell, const Poco::Exception* fault = nullptr);
    // Cancels the ticks of the connection's timers without waiting for a running callback.
    virtual void cancelTimers();
    // Stops the connection's timers and waits for running callbacks (never from a callback).
    virtual void stopTimers();

    std::shared_ptr<KnxNetIpTransportLayer> getTransportLayer() const;
    std::shared_ptr<KnxNetIpSocketLayer> getSocketLayer() const;

    // One exchange at a time; held while the exchange runs. Poco::TimeoutException "The
    // connection is closing" when the connector abandons the exchanges while this one waits.
    class ExchangeLock
    {
    public:
        explicit ExchangeLock(KnxNetIpConnector& connector);
        ~ExchangeLock();
        ExchangeLock(const ExchangeLock&) = delete;
        ExchangeLock& operator=(const ExchangeLock&) = delete;

    private:
        KnxNetIpConnector& _connector;
    };

private:
    struct Parameters
    {
        std::string localInterface;
        std::string serverAddress;
        unsigned short serverPort = 3671;
        unsigned char transportProtocol = ProtocolUdp;
        bool natMode = false;
    };

    Parameters parameters() const;
    // Wakes the other threads' waits for the exchange lock and for answers, which then see
    // exchangesAbandoned and give up.
    void abandonExchanges();
    void dropLayers();
    void stopReceiving();
    // The receive worker reads no more (the server ended the stream, or a read failed: `failure`):
    // logged once (information for the server's end, error for a fault), a standing connection
    // ends (events 5 and 4) with its end kept, the socket is closed, and waits for answers of the
    // connection (a feature request) end.
    void endReceiving(KnxNetIpSocketLayer& socketLayer, std::unique_ptr<Poco::Exception> failure);
    // Keeps the fault as the end of the standing connection unless one is kept already (the first
    // cause stays) and tells the end observer; whether it was kept.
    bool keepEndFault(const Poco::Exception& fault);
    // A CONNECTIONSTATE_REQUEST or DISCONNECT_REQUEST of the channel, encoded.
    template <typename Frame>
    std::vector<unsigned char> controlRequest(unsigned char channelId);
    void startHeartbeat();
    void stopHeartbeat();
    void onKeepAliveTimer();
    void doKeepAlive();
    // The heartbeat gave up with `failure` (logged): the connection ends with `fault` as its end,
    // unless close gave the heartbeat up.
    void heartbeatFailed(const Poco::Exception& failure, const Poco::Exception& fault);
    void onConnectResponse(const connector::PacketPtr& packet);
    void onDisconnectRequest(const connector::PacketPtr& packet);
    void handleDisconnectRequest(unsigned char channelId);
    void sendDisconnectResponse(unsigned char channelId, unsigned char status);

    mutable std::mutex _stateLock;  // parameters, versions, CRD, timings, layers, factory, end fault
    Parameters _parameters;
    std::vector<unsigned char> _supportedVersions{0x10};
    std::vector<unsigned char> _crd;
    KnxNetIpTimings _timings;
    SocketLayerFactory _socketLayerFactory;
    std::shared_ptr<KnxNetIpSocketLayer> _socketLayer;
    std::shared_ptr<KnxNetIpTransportLayer> _transportLayer;
    std::unique_ptr<Poco::Exception> _endFault;
    EndObserver _endObserver;

    std::atomic<bool> _connected{false};
    std::atomic<bool> _ending{false};
    std::atomic<bool> _closing{false};
    std::atomic<std::thread::id> _closer{};
    std::atomic<bool> _connectPending{false};
    std::atomic<unsigned char> _channelId{0};
    std::atomic<unsigned char> _protocolVersion{0x10};
    std::atomic<unsigned char> _receiveSequenceCounter{0};
    std::atomic<unsigned char> _coreVersion{0};
    std::atomic<long long> _lastReceived;
    std::atomic<long long> _lastHeartbeat;

    StoppableTimer _heartbeatTimer;
    std::mutex _exchangeLock;
    std::condition_variable _exchangeChanged;
    bool _exchangeBusy = false;
    Poco::Logger& _logger;
};

}  // namespace vormek::access
