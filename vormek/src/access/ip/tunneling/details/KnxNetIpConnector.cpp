/*
 * Runs one KNXnet/IP client connection over two linked layers: a UDP or TCP socket layer, and a
 * transport layer that sends frames and waits for their answers. openImpl builds the layers and
 * calls connect, which sends CONNECT_REQUEST, takes the channel id and CRD, and starts a heartbeat
 * timer that sends CONNECTIONSTATE_REQUEST when one is due. txImpl wraps each outgoing cEMI in a
 * data request, and rxImpl feeds received frames to onRcvdKnxNetIpFrame, which dispatches them by
 * service type. Exchanges that wait for an answer take turns under ExchangeLock, and close or
 * abandon releases waiting turns through exchangesAbandoned. Every way a connection ends records
 * its cause once through keepEndFault, so later callers can rethrow it.
 */
#include "access/ip/tunneling/details/KnxNetIpConnector.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/ip/details/TelegramRedaction.h"
#include "access/ip/tunneling/details/KnxNetIpTransportLayer.h"
#include "access/ip/tunneling/details/TcpSocketLayer.h"
#include "access/ip/tunneling/details/UdpSocketLayer.h"
#include "knx/ChannelIdValidator.h"
#include "knx/KnxNetIpFrames.h"
#include "knx/cemi/LengthCheck.h"

#include <Poco/Clock.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>
#include <fmt/format.h>

#include <optional>

namespace vormek::access {

namespace {

constexpr unsigned char StatusNoError = 0x00;
constexpr unsigned char StatusConnectionId = 0x21;
constexpr unsigned char StatusNoKnxConnection = 0x27;

bool isSuccess(unsigned char status)
{
    // 0x27 also counts as success, so a connect or disconnect answered with it goes ahead; the
    // heartbeat maps this status to BusDisconnectedEvent instead.
    return status == StatusNoError || status == StatusNoKnxConnection;
}

// The server's refusal of a data request, or of its repetition, with status 0x27.
bool isRefusedForWantOfTheBus(const Poco::Exception& failure)
{
    // For a refused repetition, the nested cause is tested; a null nested cause counts as not
    // refused. Any other failure is tested as itself.
    const Poco::Exception* refusal =
        dynamic_cast<const RefusedRepetitionException*>(&failure) != nullptr ? failure.nested() : &failure;
    return dynamic_cast<const KnxConnectionException*>(refusal) != nullptr;
}

// Heartbeat bookkeeping runs on the monotonic clock: a wall-clock step must not make a heartbeat
// due or hold it back.
long long nowMicroseconds()
{
    return Poco::Clock().microseconds();
}

// A CONNECT_RESPONSE in either form: the positive one (with data endpoint and CRD) when the bytes
// read as a valid positive response, else the negative one (channel id and status only).
class ConnectFormatter : public knx::AbstractFormatter
{
public:
    int size() const override { return active().size(); }
    bool isValid() const override { return active().isValid(); }
    void setDefaults() override
    {
        _positive.setDefaults();
        _negative.setDefaults();
    }
    int read(const knx::Buffer& view) override
    {
        // The negative form is decoded first so its length stands if the positive decode throws. A
        // positive decode that returns replaces that length even if the result is invalid, but
        // only a valid positive form becomes the active one.
        int length = _negative.decodeBuffer(view);
        try {
            length = _positive.decodeBuffer(view);
            _positiveTaken = _positive.isValid();
        } catch (const Poco::Exception&) {
            _positiveTaken = false;
        }
        return length;
    }
    int write(const knx::Buffer& view) override { return active().encodeBuffer(view); }

    unsigned char getChannelId() const
    {
        return _positiveTaken ? _positive.getBody().getChannelId() : _negative.getBody().getChannelId();
    }
    unsigned char getStatus() const
    {
        return _positiveTaken ? _positive.getBody().getStatus() : _negative.getBody().getStatus();
    }
    std::vector<unsigned char> getCrd() const
    {
        // A negative response carries no CRD, so it gives an empty vector.
        return _positiveTaken ? _positive.getBody().getCrd() : std::vector<unsigned char>();
    }

private:
    const knx::KnxNetIpFrame& active() const
    {
        return _positiveTaken ? static_cast<const knx::KnxNetIpFrame&>(_positive) : _negative;
    }
    knx::AbstractFormatter& active()
    {
        return _positiveTaken ? static_cast<knx::AbstractFormatter&>(_positive) : _negative;
    }

    knx::GenericPositiveConnectResponseFrame _positive;
    knx::NegativeConnectResponseFrame _negative;
    // Starts true, so size, isValid and write use the positive form until a read decides
    // otherwise.
    bool _positiveTaken = true;
};

std::shared_ptr<KnxNetIpSocketLayer> makeSocketLayer(KnxNetIpConnector& owner, const std::string& local,
                                                     const std::string& server, unsigned short port,
                                                     unsigned char protocol)
{
    // Every protocol value other than ProtocolUdp gets a TCP socket layer.
    if (protocol == KnxNetIpConnector::ProtocolUdp)
        return std::make_shared<UdpSocketLayer>(owner, local, server, port);
    return std::make_shared<TcpSocketLayer>(owner, local, server, port);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and parameters

KnxNetIpConnector::ExchangeLock::ExchangeLock(KnxNetIpConnector& connector)
    : _connector(connector)
{
    std::unique_lock lock(connector._exchangeLock);
    // Waits until no exchange holds the turn. A waiter woken because a close or abandon is
    // running, while another exchange still holds the turn, throws instead of taking it. The
    // closing thread itself is never released this way, because exchangesAbandoned exempts it.
    connector._exchangeChanged.wait(lock, [&] { return !connector._exchangeBusy || connector.exchangesAbandoned(); });
    if (connector._exchangeBusy)
        throw Poco::TimeoutException("The connection is closing");
    connector._exchangeBusy = true;
}

KnxNetIpConnector::ExchangeLock::~ExchangeLock()
{
    {
        std::lock_guard lock(_connector._exchangeLock);
        _connector._exchangeBusy = false;
    }
    // Notified after the mutex is released. Every waiter re-checks its predicate, so only one of
    // them takes the turn.
    _connector._exchangeChanged.notify_all();
}

KnxNetIpConnector::KnxNetIpConnector()
    : _socketLayerFactory(makeSocketLayer)
    , _lastReceived(nowMicroseconds())
    , _lastHeartbeat(nowMicroseconds())
    , _logger(Poco::Logger::get("vormek.access.KnxNetIpConnector"))
{
}

KnxNetIpConnector::~KnxNetIpConnector()
{
    // The heartbeat tick reads this connector's state and layers, so it is stopped before anything
    // else is torn down.
    _heartbeatTimer.stop();
    // rxImpl uses the layers it holds and this connector's own state: the members go only once
    // it has returned.
    stopRxAndWait();
}

void KnxNetIpConnector::setConnectionParameters(const std::string& localInterface, const std::string& serverAddress,
                                                unsigned short serverPort, unsigned char transportProtocol,
                                                bool natMode)
{
    std::lock_guard lock(_stateLock);
    // openImpl reads these when it builds the layers, and fillHpai reads them for every frame. A
    // change while open therefore reaches the HPAIs but not the sockets already built.
    _parameters = Parameters{localInterface, serverAddress, serverPort, transportProtocol, natMode};
}

void KnxNetIpConnector::openConnection(const std::string& localInterface, const std::string& serverAddress,
                                       unsigned short serverPort, unsigned char transportProtocol, bool natMode)
{
    setConnectionParameters(localInterface, serverAddress, serverPort, transportProtocol, natMode);
    open();
}

void KnxNetIpConnector::setCoreVersion(unsigned char coreVersion)
{
    _coreVersion.store(coreVersion);
}

void KnxNetIpConnector::setSupportedVersions(const std::vector<unsigned char>& versions)
{
    std::lock_guard lock(_stateLock);
    _supportedVersions = versions;
}

void KnxNetIpConnector::setProtocolVersion(unsigned char version)
{
    _protocolVersion.store(version);
}

unsigned char KnxNetIpConnector::getSequenceCounter() const
{
    auto transport = getTransportLayer();
    // Gives 0 while no transport layer exists, that is, before open or after close.
    return transport ? transport->getSequenceCounter() : 0;
}

std::vector<unsigned char> KnxNetIpConnector::getCrd() const
{
    std::lock_guard lock(_stateLock);
    return _crd;
}

unsigned char KnxNetIpConnector::getTransportProtocol() const
{
    std::lock_guard lock(_stateLock);
    return _parameters.transportProtocol;
}

void KnxNetIpConnector::setTimings(const KnxNetIpTimings& timings)
{
    std::lock_guard lock(_stateLock);
    _timings = timings;
}

KnxNetIpTimings KnxNetIpConnector::getTimings() const
{
    std::lock_guard lock(_stateLock);
    return _timings;
}

void KnxNetIpConnector::setEndObserver(EndObserver observer)
{
    _endObserver = std::move(observer);
}

void KnxNetIpConnector::setSocketLayerFactory(SocketLayerFactory factory)
{
    std::lock_guard lock(_stateLock);
    // An empty factory restores the default one, which picks UDP or TCP by protocol.
    _socketLayerFactory = factory ? std::move(factory) : SocketLayerFactory(makeSocketLayer);
}

KnxNetIpConnector::Parameters KnxNetIpConnector::parameters() const
{
    std::lock_guard lock(_stateLock);
    return _parameters;
}

std::shared_ptr<KnxNetIpTransportLayer> KnxNetIpConnector::getTransportLayer() const
{
    std::lock_guard lock(_stateLock);
    return _transportLayer;
}

std::shared_ptr<KnxNetIpSocketLayer> KnxNetIpConnector::getSocketLayer() const
{
    std::lock_guard lock(_stateLock);
    return _socketLayer;
}

// ---------------------------------------------------------------------------------------------
// Open, close, connect, disconnect

void KnxNetIpConnector::open()
{
    QueueConnector::open();
    // Connects here, between the opening and opened events, only when the connection is still down
    // after QueueConnector::open.
    if (!isConnected()) {
        notifyEvent(connector::OpeningEvent);
        connect();
        notifyEvent(connector::OpenedEvent);
    }
}

void KnxNetIpConnector::openImpl()
{
    // These flags stay set after a close. Clearing them first keeps the new connection's exchanges
    // from being turned away as abandoned.
    _closing.store(false);
    _closer.store(std::thread::id());
    try {
        stopRx();
        const Parameters p = parameters();
        SocketLayerFactory factory;
        std::vector<unsigned char> versions;
        {
            std::lock_guard lock(_stateLock);
            // The factory and versions are copied together under the lock, and the layers are then
            // built without holding it.
            factory = _socketLayerFactory;
            versions = _supportedVersions;
        }
        std::shared_ptr<KnxNetIpSocketLayer> socketLayer =
            factory(*this, p.localInterface, p.serverAddress, p.serverPort, p.transportProtocol);
        std::shared_ptr<KnxNetIpTransportLayer> transportLayer;
        if (p.transportProtocol == ProtocolUdp)
            transportLayer = std::make_shared<UdpTransportLayer>(*this);
        else
            transportLayer = std::make_shared<TcpTransportLayer>(*this);
        socketLayer->setSupportedVersions(versions);
        KnxNetIpLayer::link(socketLayer, transportLayer);
        {
            std::lock_guard lock(_stateLock);
            _socketLayer = socketLayer;
            _transportLayer = transportLayer;
        }
        // connect finds the layers through the getters, so they are published before it runs.
        connect();
    } catch (...) {
        // On any failure, no heartbeat, receive worker or layers are left behind, so the next open
        // starts from nothing.
        stopHeartbeat();
        stopRx();
        dropLayers();
        throw;
    }
}

void KnxNetIpConnector::closeImpl()
{
    // Records the closing thread, so its own disconnect below can still take the exchange turn
    // while abandonExchanges releases every other waiter.
    _closer.store(std::this_thread::get_id());
    _closing.store(true);
    abandonExchanges();
    try {
        disconnect(Farewell::OneTry);
    } catch (const Poco::Exception&) {
        // Logged by disconnect. The connection has ended on this side, and close succeeds: a
        // server that no longer answers must not leave the connector half closed.
    }
    // These run even when disconnect returned at once because the connection was already down.
    stopRx();
    stopTimers();
    dropLayers();
    QueueConnector::closeImpl();
}

bool KnxNetIpConnector::exchangesAbandoned() const
{
    // True for every thread except the closer while a close or an abandon runs. For example, a
    // heartbeat blocked in ExchangeLock during a close is woken and throws, and heartbeatFailed
    // then stays silent.
    return (_closing.load() || isAbandoned()) && _closer.load() != std::this_thread::get_id();
}

void KnxNetIpConnector::abandonImpl()
{
    abandonExchanges();
}

void KnxNetIpConnector::abandonExchanges()
{
    {
        // Taken so that a thread between its look at exchangesAbandoned and its wait cannot miss the wake.
        std::lock_guard lock(_exchangeLock);
    }
    _exchangeChanged.notify_all();
    wakeScopedQueues();
}

void KnxNetIpConnector::cancelTimers()
{
    // Cancelled rather than stopped, because disconnect may be running on the heartbeat's own tick
    // (doKeepAlive → heartbeatFailed → closeConnection → disconnect).
    _heartbeatTimer.cancel();
}

void KnxNetIpConnector::stopTimers()
{
    _heartbeatTimer.stop();
}

void KnxNetIpConnector::dropLayers()
{
    std::lock_guard lock(_stateLock);
    _transportLayer.reset();
    _socketLayer.reset();
    // A connector that is not open has no connection whose end could be asked about.
    _endFault.reset();
}

void KnxNetIpConnector::connect()
{
    auto socketLayer = getSocketLayer();
    auto transportLayer = getTransportLayer();
    if (!socketLayer || !transportLayer)
        throw Poco::Exception("Socket layer is not initialized");
    // A worker that ended with the previous connection's stream may still be finishing its last
    // call (which closes that stream's socket and keeps its fault): it has ended before the new
    // socket opens.
    stopRx();
    {
        std::lock_guard lock(_stateLock);
        // A fault kept for the previous connection must not be reported as the end of this one.
        _endFault.reset();
    }
    socketLayer->open();
    // The receive worker starts before the request goes out, so the CONNECT_RESPONSE can be read
    // while sendAndWait waits for it.
    startRx(0);

    const KnxNetIpTimings timings = getTimings();
    ConnectFormatter response;
    {
        ExchangeLock exchange(*this);
        std::vector<unsigned char> request;
        buildConnectRequest(request);
        // Lets onConnectResponse, on the receive thread, take the channel only from the answer to
        // this request. It is cleared on every failure, so a late response sets up nothing.
        _connectPending.store(true);
        try {
            transportLayer->sendAndWait(false, request, response, timings.connectResponseMs);
        } catch (...) {
            _connectPending.store(false);
            throw;
        }
    }
    const unsigned char status = response.getStatus();
    if (!isSuccess(status)) {
        _connectPending.store(false);
        // The refusal reaches the caller as an exception chosen by the status, and the connection
        // stays down.
        throwKnxNetIpStatusException(status);
    }
    // The receive path takes the same values from the same response; taking them here as well
    // makes sure the heartbeat below already has them.
    _channelId.store(response.getChannelId());
    {
        std::lock_guard lock(_stateLock);
        _crd = response.getCrd();
    }
    // Every new connection expects the server's first data request to carry sequence counter 0.
    _receiveSequenceCounter.store(0);
    // Cleared so closeConnection can end this new connection once.
    _ending.store(false);
    _connected.store(true);
    startHeartbeat();
    const long long now = nowMicroseconds();
    // Both timestamps are placed one full interval in the past. With heartbeatIntervalMs 60000 and
    // a 1000 ms tick, the first tick, about 1 s after connect, sees 61 s since the last heartbeat
    // and probes at once.
    _lastReceived.store(now - static_cast<long long>(timings.quietIntervalMs) * 1000);
    _lastHeartbeat.store(now - static_cast<long long>(timings.heartbeatIntervalMs) * 1000);
    // A failed probe here does not throw out of connect: doKeepAlive hands it to heartbeatFailed,
    // which ends the connection.
    if (_coreVersion.load() < 2)
        doKeepAlive();
}

void KnxNetIpConnector::disconnect(Farewell farewell)
{
    // exchange lets only the first caller per connection go on, whether that is close,
    // closeConnection or a repeated call.
    if (!_connected.exchange(false))
        return;
    try {
        // May run on a timer's own callback: the timers' ticks end here, close waits for them.
        cancelTimers();
        auto transportLayer = getTransportLayer();
        if (!transportLayer)
            throw Poco::Exception("Socket layer is not initialized");
        const unsigned char channelId = _channelId.load();
        const std::vector<unsigned char> bytes = controlRequest<knx::DisconnectRequestFrame>(channelId);
        // NoWait sends the request and returns without waiting for an answer or checking a status.
        // Exchange and OneTry wait for a response with this channel id, each with its own timeout.
        if (farewell == Farewell::NoWait) {
            transportLayer->send(bytes);
        } else {
            knx::ChannelIdValidator<knx::DisconnectResponseFrame> response(channelId);
            const KnxNetIpTimings timings = getTimings();
            {
                ExchangeLock exchange(*this);
                if (farewell == Farewell::Exchange)
                    transportLayer->sendAndWait(true, bytes, response, timings.disconnectResponseMs);
                else
                    transportLayer->sendAndWait(false, bytes, response, timings.disconnectOnCloseMs);
            }
            const unsigned char status = response.getBody().getStatus();
            if (!isSuccess(status))
                throwKnxNetIpStatusException(status);
        }
    } catch (const Poco::Exception& e) {
        // Receiving stops on failure as on success, so no worker keeps reading for a connection
        // already marked down.
        stopReceiving();
        if (_logger.warning())
            _logger.warning(fmt::format("disconnect, The connection could not disconnect. ({})", e.displayText()));
        throw;
    }
    stopReceiving();
}

void KnxNetIpConnector::stopReceiving()
{
    stopRx();
    if (auto socketLayer = getSocketLayer())
        socketLayer->stop();
}

void KnxNetIpConnector::closeConnection(Farewell farewell, const Poco::Exception* fault)
{
    // _ending makes the ending events go out once per connection, even when a heartbeat failure, a
    // failed send and a server disconnect race each other.
    if (!isConnected() || _ending.exchange(true))
        return;
    // Kept before the events are sent, so an observer of ClosingEvent already finds the cause in
    // endFault.
    if (fault)
        keepEndFault(*fault);
    notifyEvent(connector::ClosingEvent);
    try {
        disconnect(farewell);
    } catch (...) {
        // logged by disconnect; the connection is over either way
    }
    wakeScopedQueues();
    notifyEvent(TerminatedEvent);
    notifyEvent(connector::ClosedEvent);
}

// ---------------------------------------------------------------------------------------------
// Heartbeat

void KnxNetIpConnector::startHeartbeat()
{
    const long tick = getTimings().heartbeatTickMs;
    // Each tick decides from the timestamps whether a probe is due, so a probe comes at most one
    // tick later than its interval.
    _heartbeatTimer.start(tick, tick, [this] { onKeepAliveTimer(); });
}

void KnxNetIpConnector::stopHeartbeat()
{
    _heartbeatTimer.stop();
}

void KnxNetIpConnector::onKeepAliveTimer()
{
    if (!isConnected()) {
        // A tick after the connection ended stops the timer, so it ticks no more until the next
        // connect.
        _heartbeatTimer.stop();
        return;
    }
    if (!getTransportLayer()) {
        if (_logger.error())
            _logger.error("onKeepAliveTimer but transportLayer_ null -> ignore");
        return;
    }
    const KnxNetIpTimings timings = getTimings();
    const long long now = nowMicroseconds();
    // With heartbeatIntervalMs 60000 and quietIntervalMs 10000 over UDP, a tick 12 s after the
    // last receive and 30 s after the last heartbeat probes because the link is quiet. Over TCP,
    // only the 60 s heartbeat counts.
    const bool heartbeatDue = now - _lastHeartbeat.load() >= static_cast<long long>(timings.heartbeatIntervalMs) * 1000;
    const bool quiet = now - _lastReceived.load() >= static_cast<long long>(timings.quietIntervalMs) * 1000;
    if (heartbeatDue || (getTransportProtocol() == ProtocolUdp && quiet))
        doKeepAlive();
}

void KnxNetIpConnector::doKeepAlive()
{
    const unsigned char channelId = _channelId.load();
    // Held until the end: on a failure the connection ends before a data request waiting for its
    // turn gets it, which then fails at once instead of going on the wire.
    std::optional<ExchangeLock> exchange;
    try {
        auto transportLayer = getTransportLayer();
        if (!transportLayer)
            throw Poco::Exception("Socket layer is not initialized");
        knx::ChannelIdValidator<knx::ConnectionStateResponseFrame> response(channelId);
        // Taking the turn throws while a close runs. heartbeatFailed then finds the exchanges
        // abandoned and does nothing.
        exchange.emplace(*this);
        // A connection that ended while this heartbeat waited for its turn is not probed.
        if (!isConnected())
            return;
        transportLayer->sendAndWait(true, controlRequest<knx::ConnectionStateRequestFrame>(channelId), response,
                                    getTimings().connectionStateResponseMs);
        const unsigned char status = response.getBody().getStatus();
        if (status == StatusNoError)
            notifyEvent(BusConnectedEvent);
        else if (status == StatusNoKnxConnection)
            notifyEvent(BusDisconnectedEvent);
        else
            throwKnxNetIpStatusException(status);
        // Moved forward only after an answer with status 0x00 or 0x27; any other status has
        // already thrown above.
        _lastHeartbeat.store(nowMicroseconds());
    } catch (const NoResponseLocalDeviceException& e) {
        // A missing answer ends the connection with a fault that names the awaited
        // CONNECTIONSTATE_RESPONSE, while the log keeps the transport's own message.
        heartbeatFailed(e, NoResponseLocalDeviceException("CONNECTIONSTATE_RESPONSE"));
    } catch (const Poco::Exception& e) {
        heartbeatFailed(e, e);
    }
}

void KnxNetIpConnector::heartbeatFailed(const Poco::Exception& failure, const Poco::Exception& fault)
{
    // Given up because close runs: close ends the connection itself.
    if (exchangesAbandoned())
        return;
    if (_logger.error())
        _logger.error(fmt::format("Error doKeepAlive {} (channel id {})", failure.displayText(), _channelId.load()));
    // NoWait, because the server has just failed to answer and is not asked to answer again.
    closeConnection(Farewell::NoWait, &fault);
}

// ---------------------------------------------------------------------------------------------
// Sending

template <typename Frame>
std::vector<unsigned char> KnxNetIpConnector::controlRequest(unsigned char channelId)
{
    Frame request;
    // Every control request carries the configured protocol version, the channel id and this
    // side's control endpoint.
    request.getHeader().setProtocolVersion(_protocolVersion.load());
    request.getBody().setChannelId(channelId);
    fillHpai(request.getBody().getControlEndpoint());
    std::vector<unsigned char> bytes;
    request.encode(bytes);
    return bytes;
}

void KnxNetIpConnector::fillHpai(knx::Hpai& hpai)
{
    const Parameters p = parameters();
    hpai.setHostProtocolCode(p.transportProtocol);
    if (p.natMode || p.transportProtocol != ProtocolUdp) {
        hpai.setIpAddress("0.0.0.0");
        hpai.setPort(0);
        return;
    }
    hpai.setIpAddress(p.localInterface.empty() ? std::string("0.0.0.0") : p.localInterface);
    auto socketLayer = getSocketLayer();
    hpai.setPort(socketLayer ? socketLayer->localPort() : 0);
}

void KnxNetIpConnector::txImpl(connector::PacketPtr packet)
{
    if (!isConnected()) {
        // A connection that has ended, for example one the server ended, is connected again here
        // by the next send, wrapped in the opening events.
        notifyEvent(connector::OpeningEvent);
        connect();
        notifyEvent(connector::OpenedEvent);
    }
    try {
        KnxPacket::Ptr telegram = toKnxPacket(packet, true);
        ExchangeLock exchange(*this);
        // The connection ended while this request waited for its turn (a heartbeat that found the
        // server gone): the request fails with the loss instead of waiting for acknowledges.
        if (!isConnected())
            throw PortOpenException("The connection to the KNXnet/IP server was lost");
        auto transportLayer = getTransportLayer();
        if (!transportLayer)
            throw Poco::Exception("Socket layer is not initialized");
        const unsigned char channelId = _channelId.load();
        std::vector<unsigned char> bytes;
        // The sequence counter is read while the exchange turn is held, so no other data request
        // can send between this read and sendData.
        buildDataRequest(bytes, telegram->getBuffer(), channelId, transportLayer->getSequenceCounter());
        try {
            transportLayer->sendData(bytes, channelId);
        } catch (const Poco::Exception& e) {
            // The server left the request unacknowledged or refused it: the connection ends
            // here, before the next request's turn, without waiting for the server once more, with
            // that as its end; unless the server refused it only because it cannot reach its KNX
            // subnet, which leaves the connection standing (as a heartbeat answered so does).
            if (!isRefusedForWantOfTheBus(e) && !exchangesAbandoned())
                closeConnection(Farewell::NoWait, &e);
            throw;
        }
    } catch (const Poco::Exception& e) {
        // The port that sent through this connection logs the failed request as its one line.
        if (_logger.debug())
            _logger.debug(fmt::format("Error in txImpl, {}", e.displayText()));
        throw;
    }
}

void KnxNetIpConnector::sendDataAck(unsigned char sequenceCounter)
{
    std::vector<unsigned char> bytes;
    // The ack uses the current channel id and is sent without waiting. With no transport layer,
    // nothing is sent.
    buildDataAck(bytes, _channelId.load(), sequenceCounter);
    if (auto transportLayer = getTransportLayer())
        transportLayer->send(bytes);
}

void KnxNetIpConnector::sendDisconnectResponse(unsigned char channelId, unsigned char status)
{
    if (_logger.information())
        _logger.information(fmt::format("sendDisconnectResponse (Id: {})", channelId));
    knx::DisconnectResponseFrame response;
    // The channel id is the one asked about, which may not be ours when the reply is a refusal.
    response.getBody().setChannelId(channelId);
    response.getBody().setStatus(status);
    std::vector<unsigned char> bytes;
    response.encode(bytes);
    if (auto transportLayer = getTransportLayer())
        transportLayer->send(bytes);
}

// ---------------------------------------------------------------------------------------------
// Receiving

void KnxNetIpConnector::rxImpl()
{
    auto socketLayer = getSocketLayer();
    if (!socketLayer)
        throw Poco::Exception("Socket layer is not initialized");
    std::unique_ptr<Poco::Exception> failure;
    try {
        std::vector<connector::PacketPtr> packets;
        // receive reports whether anything arrived, and only then is the quiet clock reset. This
        // keeps UDP probes from going out while traffic flows.
        if (socketLayer->receive(packets))
            _lastReceived.store(nowMicroseconds());
        for (const auto& packet : packets)
            socketLayer->onReceive(packet);
        // A stream that has not ended returns here. Only an ended stream or a failure reaches
        // endReceiving.
        if (!socketLayer->hasEnded())
            return;
    } catch (const Poco::TimeoutException&) {
        // A read timeout is not an end of the connection.
        return;
    } catch (const Poco::Exception& e) {
        failure.reset(e.clone());
    }
    endReceiving(*socketLayer, std::move(failure));
}

void KnxNetIpConnector::endReceiving(KnxNetIpSocketLayer& socketLayer, std::unique_ptr<Poco::Exception> failure)
{
    endRxWorker();
    // Kept before the connection reads as ended, so that whoever finds it ended finds its end.
    const bool orderly = !failure;
    // No exception means the server closed the stream in order, and that end is recorded as
    // PortClosedException.
    if (orderly)
        failure = std::make_unique<PortClosedException>("The KNXnet/IP server closed the stream");
    const bool faultKept = keepEndFault(*failure);
    // A connection that has ended already (the server's DISCONNECT_REQUEST ahead of the end of its
    // stream, a close under way) has nothing more to report.
    const bool connected = _connected.exchange(false);
    // A disconnect can clear _connected between keepEndFault and the exchange. The fault just kept
    // is then dropped, because the connection had already ended another way.
    if (faultKept && !connected) {
        std::lock_guard lock(_stateLock);
        _endFault.reset();
    }
    if (orderly) {
        if (_logger.information())
            _logger.information("The KNXnet/IP server closed the stream");
    } else if (connected) {
        if (_logger.error())
            _logger.error(fmt::format("The connection to the KNXnet/IP server failed: {}", failure->displayText()));
    } else if (_logger.debug()) {
        _logger.debug(fmt::format("Read after the end of the connection failed: {}", failure->displayText()));
    }
    // Only when this path took a standing connection down is the termination passed on through the
    // socket layer.
    if (connected)
        socketLayer.propagateTermination();
    // Nothing more comes on this stream or socket: it is closed now, not at the owner's close.
    socketLayer.stop();
    wakeScopedQueues();
}

bool KnxNetIpConnector::keepEndFault(const Poco::Exception& fault)
{
    {
        std::lock_guard lock(_stateLock);
        // Only the first end of a standing connection is kept. Later faults, and faults after the
        // connection is down, are ignored, and the observer is not told about them.
        if (_endFault || !isConnected())
            return false;
        _endFault.reset(fault.clone());
    }
    // Outside the lock: the owner may ask the connector anything meanwhile.
    if (_endObserver)
        _endObserver(fault);
    return true;
}

std::unique_ptr<Poco::Exception> KnxNetIpConnector::endFault() const
{
    std::lock_guard lock(_stateLock);
    // Returns a clone the caller owns, unaffected by later resets, or null when no end was kept.
    return std::unique_ptr<Poco::Exception>(_endFault ? _endFault->clone() : nullptr);
}

void KnxNetIpConnector::throwConnectionEnded(bool sent) const
{
    // A kept end fault is rethrown as itself. Otherwise, sent chooses between PortClosedException,
    // where the outcome is unknown, and PortOpenException.
    if (const auto fault = endFault())
        fault->rethrow();
    if (sent)
        throw PortClosedException(
            "the connection to the KNXnet/IP server ended, whether the request took effect is unknown");
    throw PortOpenException("The connection to the KNXnet/IP server has ended");
}

void KnxNetIpConnector::onReceivePathTerminated()
{
    // Unlike closeConnection, this sends no DISCONNECT_REQUEST and leaves _connected as it is.
    _heartbeatTimer.cancel();
    notifyEvent(TerminatedEvent);
    notifyEvent(connector::ClosedEvent);
}

void KnxNetIpConnector::onRcvdKnxNetIpFrame(const connector::PacketPtr& packet)
{
    try {
        knx::KnxNetIpHeader header;
        {
            std::lock_guard lock(_stateLock);
            // The supported versions are given to the header before it decodes, so isValid judges
            // the frame's version against them.
            header.setSupportedVersions(_supportedVersions);
        }
        const std::vector<unsigned char>& bytes = packet->getBuffer();
        // The comma operator decodes only when the buffer holds a whole header, then tests
        // validity. A short or invalid header is logged and dropped.
        if (bytes.size() < knx::KnxNetIpHeader::HeaderLength || (header.decode(bytes), !header.isValid())) {
            if (_logger.warning())
                _logger.warning(fmt::format("Invalid KNXnet/IP header {}", redactedKnxNetIpHex(bytes)));
            return;
        }
        switch (const unsigned short serviceType = header.getServiceType()) {
        // These service types are accepted and ignored here, handled types go to their handlers
        // below, and any other type is logged.
        case 0x0204:
        case 0x0208:
        case 0x020A:
        case 0x0311:
        case 0x0421:
        case 0xF081:
            break;
        case 0x0206:
            onConnectResponse(packet);
            // After a connect response, the receive thread pauses for connectResponsePauseMs
            // before it handles anything more.
            Poco::Thread::sleep(getTimings().connectResponsePauseMs);
            break;
        case 0x0209:
            onDisconnectRequest(packet);
            break;
        case 0x0310:
            onDeviceConfigurationRequest(packet);
            break;
        case 0x0420:
            onTunnelingRequest(packet);
            break;
        case 0x0423:
        case 0x0425:
            onTunnelingFeature(packet);
            break;
        case 0xF080:
            onObjectServerFrame(packet);
            break;
        default:
            if (_logger.warning())
                _logger.warning(fmt::format("Received unexpected frame {}", serviceType));
        }
    } catch (const Poco::Exception& e) {
        // A failure in decoding or in any handler is logged, and receiving goes on.
        if (_logger.warning())
            _logger.warning(fmt::format("onRcvdKnxNetIpFrame {}", e.displayText()));
    }
}

void KnxNetIpConnector::onConnectResponse(const connector::PacketPtr& packet)
{
    ConnectFormatter response;
    // The formatter takes the positive form when the bytes decode as a valid one, otherwise the
    // negative form.
    response.decode(packet->getBuffer());
    if (!response.isValid()) {
        if (_logger.warning())
            _logger.warning("Received invalid connect response");
        return;
    }
    if (!isSuccess(response.getStatus())) {
        // The connect's own wait throws the refusal to the caller.
        if (_logger.debug())
            _logger.debug(fmt::format("Received negative connect response ({})", response.getStatus()));
        return;
    }
    // Only the answer to our own pending CONNECT_REQUEST may set up the channel.
    if (!_connectPending.exchange(false)) {
        if (_logger.warning())
            _logger.warning("Received connect response without a pending connect");
        return;
    }
    // These are the same values connect stores from its own wait.
    _channelId.store(response.getChannelId());
    {
        std::lock_guard lock(_stateLock);
        _crd = response.getCrd();
    }
    _receiveSequenceCounter.store(0);
}

void KnxNetIpConnector::onDisconnectRequest(const connector::PacketPtr& packet)
{
    knx::DisconnectRequestFrame request;
    request.decode(packet->getBuffer());
    if (!request.isValid()) {
        if (_logger.warning())
            _logger.warning("Received invalid disconnect request");
        return;
    }
    handleDisconnectRequest(request.getBody().getChannelId());
}

void KnxNetIpConnector::handleDisconnectRequest(unsigned char channelId)
{
    // A request for another channel, or while no connection stands, ends nothing.
    if (!isConnected() || channelId != _channelId.load()) {
        if (_logger.warning())
            _logger.warning("Received disconnect request with invalid channel id");
        // 0x21 refuses the request as being for a channel this side does not hold.
        sendDisconnectResponse(channelId, StatusConnectionId);
        return;
    }
    if (_logger.warning())
        _logger.warning("The KNXNet/IP device has closed the connection");
    // Kept before the connection reads as ended, as every end that the server makes.
    keepEndFault(PortClosedException("The KNXnet/IP server ended the connection"));
    notifyEvent(connector::ClosingEvent);
    cancelTimers();
    // The response goes out before _connected drops. A later disconnect then finds the flag
    // already false and sends no request of its own.
    sendDisconnectResponse(channelId, StatusNoError);
    _connected.store(false);
    // Threads waiting in scoped queues are woken so they see the ended connection.
    wakeScopedQueues();
    notifyEvent(TerminatedEvent);
    notifyEvent(connector::ClosedEvent);
}

KnxNetIpConnector::SequenceCheck KnxNetIpConnector::acknowledgeInSequence(unsigned char sequenceCounter)
{
    const unsigned char expected = _receiveSequenceCounter.load();
    // The unsigned wrap makes the previous counter of an expected 0 equal 255.
    const auto previous = static_cast<unsigned char>(expected - 1);
    // With 0 expected: counter 0 is acked and the expectation becomes 1, while 255 is acked again
    // but not passed up. Anything else, such as 5, is dropped without an ack. After 255, the
    // expectation wraps to 0.
    if (sequenceCounter == expected) {
        sendDataAck(sequenceCounter);
        _receiveSequenceCounter.store(static_cast<unsigned char>(expected + 1));
        return SequenceCheck::Expected;
    }
    if (sequenceCounter == previous) {
        if (_logger.warning())
            _logger.warning(fmt::format("Repeat data ack. ({})", sequenceCounter));
        // A repeat means our earlier ack went missing, so the frame is acked again but not
        // delivered twice.
        sendDataAck(previous);
        return SequenceCheck::Repeated;
    }
    if (_logger.warning())
        _logger.warning(fmt::format("Received data request with invalid sequence counter id. ({})", sequenceCounter));
    return SequenceCheck::Invalid;
}

void KnxNetIpConnector::onDataRequestFrame(const connector::PacketPtr& packet, knx::KnxNetIpFrame& request,
                                           const knx::DataRequestBody& body, const char* kind)
{
    bool valid = false;
    try {
        request.decode(packet->getBuffer());
        // A frame that throws while decoding counts as invalid, the same as one that decodes but
        // fails the check.
        valid = request.isValid();
    } catch (const Poco::Exception&) {
    }
    if (!valid) {
        if (_logger.warning())
            _logger.warning(fmt::format("Rcvd invalid {} {}", kind, redactedKnxNetIpHex(packet->getBuffer())));
        return;
    }
    const knx::ConnectionHeader& header = body.getConnectionHeader();
    onDataRequest(body.getCemi(), header.getChannelId(), header.getSequenceCounter());
}

void KnxNetIpConnector::onDataRequest(const std::vector<unsigned char>& cemi, unsigned char channelId,
                                      unsigned char sequenceCounter)
{
    const unsigned char own = _channelId.load();
    // Checked first, so frames for a foreign channel are neither acked nor delivered.
    if (channelId != own) {
        if (_logger.warning())
            _logger.warning(fmt::format("Received data request with invalid channel id (expected: {}, get: {})", own,
                                        channelId));
        return;
    }
    // Over TCP there is no ack or sequence check; only UDP data requests are acked, and only the
    // expected one goes on.
    if (getTransportProtocol() == ProtocolUdp && acknowledgeInSequence(sequenceCounter) != SequenceCheck::Expected)
        return;
    // Acknowledged above, so the sequence stays in step; but bytes that are no cEMI message of
    // their stated lengths are not passed up.
    const std::string lengthError = knx::cemi::lengthError(cemi);
    if (!lengthError.empty()) {
        if (_logger.warning())
            _logger.warning(fmt::format("Dropped malformed cEMI of data request {}: {}", sequenceCounter, lengthError));
        return;
    }
    // Passed up only after the sequence and cEMI length checks have both passed.
    notifyRx(std::make_shared<KnxPacket>(cemi));
}

// Empty in this class, so such frames are dropped unless a subclass overrides this.
void KnxNetIpConnector::onTunnelingRequest(const connector::PacketPtr&)
{
}

void KnxNetIpConnector::onTunnelingFeature(const connector::PacketPtr&)
{
}

// DeviceConfigurationConnector overrides this to pass the frame into onDataRequestFrame.
void KnxNetIpConnector::onDeviceConfigurationRequest(const connector::PacketPtr&)
{
}

void KnxNetIpConnector::onObjectServerFrame(const connector::PacketPtr&)
{
}

}  // namespace vormek::access
