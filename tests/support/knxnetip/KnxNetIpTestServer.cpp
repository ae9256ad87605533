/*
 * Runs a KNXnet/IP server on localhost for tests, with a UDP socket and a TCP listener bound to
 * the same port number. A single worker thread polls the UDP socket, an optional multicast search
 * socket, and one accepted TCP stream whose bytes it cuts into frames. Every incoming frame is
 * journaled, then answered either by a user Script or by the built-in answers. The built-ins cover
 * connect, connection state, disconnect, data requests with acks, feature get/set and a local
 * property table. Outgoing bytes pass through output, which applies the one-shot faults and
 * repetition, then through write, which picks the stream or the last UDP sender. All shared state
 * is guarded by _mutex, and _changed wakes the waiters on journal and stream changes.
 */
#include "support/knxnetip/KnxNetIpTestServer.h"

#include "support/knxnetip/KnxNetIpBytes.h"

#include <Poco/Net/NetException.h>
#include <Poco/Net/NetworkInterface.h>

#include <algorithm>

namespace talvo::test::knxnetip {

namespace {

// Upper bound for every wait on _changed, so a test fails instead of hanging.
constexpr auto WaitLimit = std::chrono::seconds(20);
// A 5 ms poll; _stop is checked only between turns of serve's loop.
constexpr long PollMicroseconds = 5000;

// The service type is bytes 2–3 of the header, big-endian. Datagrams shorter than 4 bytes give 0,
// which no built-in answer handles.
unsigned short serviceTypeOf(const std::vector<unsigned char>& bytes)
{
    return bytes.size() >= 4 ? static_cast<unsigned short>((bytes[2] << 8) | bytes[3]) : 0;
}

// Connection type byte of a tunnel connection; tunnelChannel looks up the channel assigned to it.
constexpr unsigned char TunnelConnection = 0x04;
constexpr unsigned char PropRead = 0xFC;
constexpr unsigned char PropWrite = 0xF6;

}  // namespace

const std::string KnxNetIpTestServer::Host = "127.0.0.1";

KnxNetIpTestServer::KnxNetIpTestServer()
{
    start();
}

KnxNetIpTestServer::KnxNetIpTestServer(Script script) : _script(std::move(script))
{
    start();
}

void KnxNetIpTestServer::start()
{
    // A free UDP port whose number is free for TCP as well; another program may hold it for TCP.
    for (int attempt = 0;; ++attempt) {
        // A fresh socket on each attempt, because a failed TCP bind closes the previous one.
        _udp = Poco::Net::DatagramSocket();
        // Port 0 lets the system pick a UDP port; the same number is then tried for TCP.
        _udp.bind(Poco::Net::SocketAddress(Host, 0), false);
        _udpPort = _udp.address().port();
        try {
            _listener = Poco::Net::ServerSocket();
            _listener.bind(Poco::Net::SocketAddress(Host, _udpPort), false);
            break;
        } catch (const Poco::Net::NetException&) {
            _udp.close();
            // After 21 failed attempts (0..20) the bind exception leaves the constructor.
            if (attempt == 20)
                throw;
        }
    }
    // Backlog of 4; serve keeps only the most recently accepted stream.
    _listener.listen(4);
    _tcpPort = _listener.address().port();
    // The worker starts only after both sockets are bound, because serve polls them at once.
    _worker = std::thread([this] { serve(); });
}

KnxNetIpTestServer::~KnxNetIpTestServer()
{
    // Joining first leaves no joinable worker, so closeStream below closes the stream directly
    // instead of waiting for the worker.
    _stop = true;
    _worker.join();
    closeStream();
    _udp.close();
    _listener.close();
    if (_search)
        _search->close();
}

void KnxNetIpTestServer::answerSearches(const std::string& interfaceAddress, unsigned short port)
{
    // Bound with address reuse on the given port and joined to the multicast group on the
    // interface that owns interfaceAddress.
    Poco::Net::MulticastSocket search;
    search.bind(Poco::Net::SocketAddress(Poco::Net::IPAddress(), port), true, false);
    search.joinGroup(Poco::Net::IPAddress("224.0.23.12"),
                     Poco::Net::NetworkInterface::forAddress(Poco::Net::IPAddress(interfaceAddress)));
    std::lock_guard lock(_mutex);
    // Stored under the lock because the worker copies _search on each turn.
    _search = search;
}

KnxNetIpTestServer::Bytes KnxNetIpTestServer::frame(unsigned short serviceType, const Bytes& body)
{
    return ipbytes::frame(serviceType, body);
}

// --- behaviour -------------------------------------------------------------------------------

void KnxNetIpTestServer::setConnectStatus(unsigned char status)
{
    std::lock_guard lock(_mutex);
    _connectStatus = status;
}

void KnxNetIpTestServer::setNegativeConnectWithoutCrd(bool on)
{
    std::lock_guard lock(_mutex);
    _negativeWithoutCrd = on;
}

void KnxNetIpTestServer::setConnectionStateStatus(unsigned char status)
{
    std::lock_guard lock(_mutex);
    _connectionStateStatus = status;
}

void KnxNetIpTestServer::setDataAckStatus(unsigned char status)
{
    std::lock_guard lock(_mutex);
    _dataAckStatus = status;
}

void KnxNetIpTestServer::setDataAckStatusAfter(unsigned int accepted, unsigned char status)
{
    std::lock_guard lock(_mutex);
    // The counter restarts here: with accepted = 2, requests 1 and 2 get _dataAckStatus, and
    // request 3 onwards gets status.
    _dataRequests = 0;
    _laterDataAckStatus = std::make_pair(accepted, status);
}

void KnxNetIpTestServer::setChannelId(unsigned char channelId)
{
    std::lock_guard lock(_mutex);
    // Used by connects whose connection type has no fixed channel; it counts up after each use,
    // for example 5 then 6.
    _nextChannel = channelId;
}

void KnxNetIpTestServer::setFixedChannel(unsigned char connectionType, unsigned char channelId)
{
    std::lock_guard lock(_mutex);
    // Every connect of this connection type gets the same channel instead of _nextChannel.
    _fixedChannels[connectionType] = channelId;
}

void KnxNetIpTestServer::setTunnelAddress(unsigned short address)
{
    std::lock_guard lock(_mutex);
    _tunnelAddress = address;
}

void KnxNetIpTestServer::setAnnouncedEndpoint(const Bytes& hpai)
{
    std::lock_guard lock(_mutex);
    _announcedEndpoint = hpai;
}

void KnxNetIpTestServer::setFixedAnswer(unsigned short serviceType, std::vector<Bytes> answers)
{
    std::lock_guard lock(_mutex);
    // Replaces the built-in answers for this service type on every request; it applies only when
    // no Script is set.
    _fixedAnswers[serviceType] = std::move(answers);
}

void KnxNetIpTestServer::dropIncoming(unsigned short serviceType, int count)
{
    std::lock_guard lock(_mutex);
    // Count 0 clears the drop. A negative count is never decremented in handle, so it drops that
    // type for good.
    if (count == 0)
        _drops.erase(serviceType);
    else
        _drops[serviceType] = count;
}

void KnxNetIpTestServer::setRepeatOutgoing(bool on)
{
    std::lock_guard lock(_mutex);
    _repeat = on;
}

void KnxNetIpTestServer::reorderNextOutgoing()
{
    std::lock_guard lock(_mutex);
    // One-shot: the next outgoing datagram is held back and sent after the one that follows it.
    _reorder = true;
}

void KnxNetIpTestServer::corruptNextOutgoing()
{
    std::lock_guard lock(_mutex);
    // One-shot: the first byte of the next outgoing datagram, the header length, becomes 0x07.
    _corrupt = true;
}

void KnxNetIpTestServer::lieAboutNextLength(std::function<unsigned short(unsigned short)> lie)
{
    std::lock_guard lock(_mutex);
    // One-shot: the true length of the next datagram of at least 6 bytes is mapped to the value
    // written into its length field.
    _lengthLie = std::move(lie);
}

void KnxNetIpTestServer::closeStreamOnReceiving(unsigned short serviceType)
{
    std::lock_guard lock(_mutex);
    // The next frame of this type that arrives on the TCP stream closes the stream instead of
    // being answered; it is still journaled.
    _closeStreamOn = serviceType;
}

void KnxNetIpTestServer::setFeature(unsigned char featureId, const Bytes& value)
{
    std::lock_guard lock(_mutex);
    _features[featureId] = value;
}

KnxNetIpTestServer::Bytes KnxNetIpTestServer::getFeature(unsigned char featureId) const
{
    std::lock_guard lock(_mutex);
    auto found = _features.find(featureId);
    return found == _features.end() ? Bytes() : found->second;
}

void KnxNetIpTestServer::setFeatureReturnCode(unsigned char returnCode)
{
    std::lock_guard lock(_mutex);
    _featureReturnCode = returnCode;
}

void KnxNetIpTestServer::setUnknownFeatureReturnCode(unsigned char returnCode)
{
    std::lock_guard lock(_mutex);
    _unknownFeatureReturnCode = returnCode;
}

void KnxNetIpTestServer::setFeatureSetReturnCode(unsigned char featureId, unsigned char returnCode)
{
    std::lock_guard lock(_mutex);
    _featureSetReturnCodes[featureId] = returnCode;
}

void KnxNetIpTestServer::setFeatureIdMismatch(bool on)
{
    std::lock_guard lock(_mutex);
    _featureIdMismatch = on;
}

void KnxNetIpTestServer::setTunnelingAnswer(DataAnswer answer)
{
    std::lock_guard lock(_mutex);
    _tunnelingAnswer = std::move(answer);
}

void KnxNetIpTestServer::setDeviceConfigurationAnswer(DataAnswer answer)
{
    std::lock_guard lock(_mutex);
    _deviceConfigurationAnswer = std::move(answer);
}

void KnxNetIpTestServer::setLocalProperty(unsigned short objectType, unsigned char propertyId,
                                          unsigned int elementSize, const Bytes& elements)
{
    std::lock_guard lock(_mutex);
    // An element size of 0 becomes 1, so propertyAnswer never divides by zero.
    _properties[{objectType, propertyId}] = Property{std::max(1u, elementSize), elements};
}

KnxNetIpTestServer::Bytes KnxNetIpTestServer::getLocalProperty(unsigned short objectType,
                                                               unsigned char propertyId) const
{
    std::lock_guard lock(_mutex);
    auto found = _properties.find({objectType, propertyId});
    return found == _properties.end() ? Bytes() : found->second.elements;
}

// --- requests towards the client -----------------------------------------------------------

void KnxNetIpTestServer::sendTunnelingRequest(unsigned char sequenceCounter, const Bytes& cemi,
                                              std::optional<unsigned char> channelId)
{
    // Uses the given sequence counter and leaves the server's own counter untouched. Without
    // channelId the last assigned channel is used.
    output(dataRequest(0x0420, channelId.value_or(this->channelId()), sequenceCounter, cemi));
}

void KnxNetIpTestServer::sendFeatureInfo(unsigned char sequenceCounter, unsigned char featureId, const Bytes& value)
{
    unsigned char channel = 0;
    {
        std::lock_guard lock(_mutex);
        // The channel is read under the lock, and output is called after this scope because output
        // takes the lock itself.
        channel = tunnelChannel();
    }
    // The feature info body is the feature id, a zero byte, then the value.
    output(dataRequest(0x0425, channel, sequenceCounter, ipbytes::concat({{featureId, 0x00}, value})));
}

void KnxNetIpTestServer::sendTunnelingRequest(const Bytes& cemi)
{
    sendOnTunnel(0x0420, cemi);
}

void KnxNetIpTestServer::sendFeatureInfo(unsigned char featureId, const Bytes& value)
{
    sendOnTunnel(0x0425, ipbytes::concat({{featureId, 0x00}, value}));
}

void KnxNetIpTestServer::sendOnTunnel(unsigned short serviceType, const Bytes& body)
{
    Bytes datagram;
    {
        std::lock_guard lock(_mutex);
        // Channel and sequence are taken under one lock, so two senders never draw the same
        // sequence number.
        const unsigned char channel = tunnelChannel();
        datagram = dataRequest(serviceType, channel, nextServerSequence(channel), body);
    }
    output(datagram);
}

void KnxNetIpTestServer::sendDisconnectRequest(std::optional<unsigned char> channelId)
{
    output(frame(0x0209, {channelId.value_or(this->channelId()), 0x00, 0x08, 0x01, 127, 0, 0, 1,
                          static_cast<unsigned char>(_udpPort >> 8), static_cast<unsigned char>(_udpPort)}));
}

void KnxNetIpTestServer::sendRaw(const Bytes& bytes)
{
    output(bytes);
}

void KnxNetIpTestServer::sendStream(const Bytes& bytes, std::size_t pieceSize)
{
    // Writes consecutive pieces, so 10 bytes in pieces of 4 go out as 4, 4 and 2.
    for (std::size_t offset = 0; offset < bytes.size(); offset += pieceSize) {
        const std::size_t length = std::min(pieceSize, bytes.size() - offset);
        write(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)));
    }
}

void KnxNetIpTestServer::closeStream()
{
    std::unique_lock lock(_mutex);
    if (!_stream)
        return;
    // From the worker itself, or when no worker runs, the stream is closed here. Otherwise the
    // worker closes it at the start of its next turn and this call waits for that.
    if (!_worker.joinable() || std::this_thread::get_id() == _worker.get_id()) {
        closeStreamLocked();
        return;
    }
    _streamCloseRequested = true;
    // Returns after at most WaitLimit even if the stream is still open.
    _changed.wait_for(lock, WaitLimit, [&] { return !_stream; });
}

void KnxNetIpTestServer::closeStreamLocked()
{
    try {
        // shutdown may throw on a broken connection, but close and reset still run.
        _stream->shutdown();
    } catch (const Poco::Exception&) {
    }
    _stream->close();
    _stream.reset();
    _streamCloseRequested = false;
    // Wakes closeStream and waitForNoStream waiters, and any waitUntil condition.
    _changed.notify_all();
}

// --- journal -------------------------------------------------------------------------------

std::vector<KnxNetIpTestServer::Received> KnxNetIpTestServer::received() const
{
    std::lock_guard lock(_mutex);
    return _journal;
}

std::vector<KnxNetIpTestServer::Received> KnxNetIpTestServer::received(unsigned short serviceType) const
{
    std::vector<Received> found;
    // Each call works on a copy of the journal taken under the lock, so the filtering runs without
    // it.
    for (auto& entry : received())
        if (entry.serviceType == serviceType)
            found.push_back(entry);
    return found;
}

std::vector<KnxNetIpTestServer::Bytes> KnxNetIpTestServer::requests() const
{
    std::vector<Bytes> found;
    for (auto& entry : received())
        found.push_back(entry.bytes);
    return found;
}

std::vector<KnxNetIpTestServer::Bytes> KnxNetIpTestServer::telegrams(unsigned short serviceType) const
{
    std::vector<Bytes> found;
    // Skips the 6-byte header and 4-byte connection header to leave the cEMI; entries of 10 bytes
    // or fewer are left out.
    for (auto& entry : received(serviceType))
        if (entry.bytes.size() > 10)
            found.emplace_back(entry.bytes.begin() + 10, entry.bytes.end());
    return found;
}

bool KnxNetIpTestServer::waitForRequests(std::size_t count) const
{
    return waitUntil([&](const std::vector<Received>& journal) { return journal.size() >= count; });
}

bool KnxNetIpTestServer::waitForReceived(unsigned short serviceType, std::size_t count) const
{
    return waitUntil([&](const std::vector<Received>& journal) {
        std::size_t n = 0;
        for (auto& entry : journal)
            n += entry.serviceType == serviceType ? 1 : 0;
        return n >= count;
    });
}

bool KnxNetIpTestServer::waitUntil(const std::function<bool(const std::vector<Received>&)>& condition) const
{
    std::unique_lock lock(_mutex);
    // The condition runs with _mutex held, once at the start and again on each notification of
    // _changed.
    return _changed.wait_for(lock, WaitLimit, [&] { return condition(_journal); });
}

void KnxNetIpTestServer::clearJournal()
{
    std::lock_guard lock(_mutex);
    _journal.clear();
}

unsigned char KnxNetIpTestServer::channelId() const
{
    std::lock_guard lock(_mutex);
    return _channel;
}

Poco::Net::SocketAddress KnxNetIpTestServer::clientAddress() const
{
    std::lock_guard lock(_mutex);
    // The last UDP or multicast sender, or a default address before any datagram has arrived.
    return _client.value_or(Poco::Net::SocketAddress());
}

bool KnxNetIpTestServer::hasStream() const
{
    std::lock_guard lock(_mutex);
    return _stream.has_value();
}

bool KnxNetIpTestServer::waitForNoStream() const
{
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, WaitLimit, [&] { return !_stream; });
}

// --- serving -------------------------------------------------------------------------------

void KnxNetIpTestServer::serve()
{
    unsigned char buffer[1024];
    while (!_stop) {
        try {
            {
                std::lock_guard lock(_mutex);
                // Carries out a close requested by another thread before this turn touches the
                // stream.
                if (_streamCloseRequested && _stream)
                    closeStreamLocked();
            }
            // The unicast socket waits up to 5 ms; the search socket and the listener are then
            // polled without waiting.
            serveDatagram(_udp, PollMicroseconds);
            std::optional<Poco::Net::MulticastSocket> search;
            {
                std::lock_guard lock(_mutex);
                // Copied under the lock; Poco socket copies refer to the same underlying socket.
                search = _search;
            }
            if (search)
                serveDatagram(*search, 0);
            if (_listener.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) {
                // A new connection replaces the earlier stream and clears any leftover bytes of
                // it.
                Poco::Net::StreamSocket accepted = _listener.acceptConnection();
                std::lock_guard lock(_mutex);
                _stream = accepted;
                _streamPending.clear();
                _changed.notify_all();
            }
            std::optional<Poco::Net::StreamSocket> stream;
            {
                std::lock_guard lock(_mutex);
                stream = _stream;
            }
            if (stream && stream->poll(Poco::Timespan(PollMicroseconds), Poco::Net::Socket::SELECT_READ)) {
                const int n = stream->receiveBytes(buffer, sizeof(buffer));
                // Zero bytes means the peer closed; the stream is closed and the next turn starts.
                if (n <= 0) {
                    closeStream();
                    continue;
                }
                std::vector<Bytes> frames;
                {
                    std::lock_guard lock(_mutex);
                    _streamPending.insert(_streamPending.end(), buffer, buffer + n);
                    // Bytes 4–5 give each frame's total length, and whole frames are cut from the
                    // front. With 20 bytes buffered and a length of 16, one frame is taken and 4
                    // bytes wait for more.
                    while (_streamPending.size() >= 6) {
                        const std::size_t total = (_streamPending[4] << 8) | _streamPending[5];
                        // A length below 6, or a frame not yet complete, stops cutting; the bytes
                        // stay buffered.
                        if (total < 6 || _streamPending.size() < total)
                            break;
                        frames.emplace_back(_streamPending.begin(), _streamPending.begin() + static_cast<long>(total));
                        _streamPending.erase(_streamPending.begin(), _streamPending.begin() + static_cast<long>(total));
                    }
                }
                // Handled outside the lock because handle takes the lock itself and may run a
                // script and output.
                for (auto& f : frames)
                    handle(f, true);
            }
        } catch (const Poco::Exception&) {
            // Any Poco error during a turn drops the stream, and the loop goes on.
            closeStream();
        }
    }
}

void KnxNetIpTestServer::serveDatagram(Poco::Net::DatagramSocket& socket, long pollMicroseconds)
{
    if (!socket.poll(Poco::Timespan(pollMicroseconds), Poco::Net::Socket::SELECT_READ))
        return;
    unsigned char buffer[1024];
    Poco::Net::SocketAddress sender;
    const int n = socket.receiveFrom(buffer, sizeof(buffer), sender);
    {
        std::lock_guard lock(_mutex);
        // Each datagram's sender becomes the client and its socket the answer path, so UDP answers
        // go to whoever spoke last.
        _client = sender;
        _clientSocket = &socket == &_udp ? &_udp : &*_search;
    }
    handle(Bytes(buffer, buffer + n), false);
}

unsigned char KnxNetIpTestServer::nextServerSequence(unsigned char channel)
{
    // Post-increment: the first request on a fresh channel gets 0, and the counter wraps from 255
    // to 0.
    return _serverSequences[channel]++;
}

unsigned char KnxNetIpTestServer::tunnelChannel() const
{
    auto tunnel = _connectedChannels.find(TunnelConnection);
    // The channel of the tunnel connection if one was made, otherwise the last assigned channel.
    return tunnel == _connectedChannels.end() ? _channel : tunnel->second;
}

KnxNetIpTestServer::Bytes KnxNetIpTestServer::dataRequest(unsigned short serviceType, unsigned char channel,
                                                          unsigned char sequence, const Bytes& body) const
{
    // The connection header is length 4, channel, sequence and a zero byte, followed by the body.
    return frame(serviceType, ipbytes::concat({{0x04, channel, sequence, 0x00}, body}));
}

KnxNetIpTestServer::Bytes KnxNetIpTestServer::connectResponse(const Bytes& request)
{
    // A non-zero status gives a two-byte negative answer (channel 0, status). The exception is
    // status 0x27, which gets a full answer with that status unless setNegativeConnectWithoutCrd
    // is on.
    if (_connectStatus != 0 && (_connectStatus != 0x27 || _negativeWithoutCrd))
        return frame(0x0206, {0x00, _connectStatus});
    // Offset 23 is 6 header bytes + two 8-byte HPAIs + the CRI length byte. A request too short
    // for it counts as connection type 0.
    const unsigned char connectionType = request.size() > 23 ? request[23] : 0;
    auto fixed = _fixedChannels.find(connectionType);
    // Every connect assigns a channel and resets that channel's server sequence to 0.
    _channel = fixed != _fixedChannels.end() ? fixed->second : _nextChannel++;
    _connectedChannels[connectionType] = _channel;
    _serverSequences[_channel] = 0;
    const Bytes endpoint = _announcedEndpoint.value_or(ipbytes::hpai({127, 0, 0, 1}, _udpPort));
    Bytes body = ipbytes::concat({{_channel, _connectStatus}, endpoint});
    // A tunnel connection gets a 4-byte CRD carrying the tunnel's individual address; any other
    // type gets a 2-byte CRD echoing the type.
    if (connectionType == TunnelConnection)
        body.insert(body.end(), {0x04, 0x04, static_cast<unsigned char>(_tunnelAddress >> 8),
                                 static_cast<unsigned char>(_tunnelAddress)});
    else
        body.insert(body.end(), {0x02, connectionType});
    return frame(0x0206, body);
}

void KnxNetIpTestServer::handle(const Bytes& datagram, bool fromStream)
{
    const unsigned short serviceType = serviceTypeOf(datagram);
    std::vector<Bytes> answers;
    {
        std::lock_guard lock(_mutex);
        // Journaled and waiters woken before any drop, close or answer, so dropped frames can
        // still be waited for.
        _journal.push_back({serviceType, datagram});
        _changed.notify_all();
        // Only a frame from the stream triggers the close, and only once per
        // closeStreamOnReceiving call.
        if (fromStream && _stream && _closeStreamOn == serviceType) {
            _closeStreamOn.reset();
            closeStreamLocked();
            return;
        }
        auto drop = _drops.find(serviceType);
        if (drop != _drops.end()) {
            if (drop->second > 0 && --drop->second == 0)
                _drops.erase(drop);
            return;
        }
        // Built-in answers are computed under the lock. A Script runs outside it and replaces them
        // completely, fixed answers included.
        if (!_script)
            answers = answer(serviceType, datagram, !fromStream);
    }
    if (_script)
        answers = _script(datagram);
    // Stream frames are answered on the stream; everything else goes to the last UDP sender.
    for (auto& answer : answers)
        output(answer, fromStream);
}

// The built-in answers (under the lock).
std::vector<KnxNetIpTestServer::Bytes> KnxNetIpTestServer::answer(unsigned short serviceType, const Bytes& datagram,
                                                                   bool udp)
{
    auto fixed = _fixedAnswers.find(serviceType);
    if (fixed != _fixedAnswers.end())
        return fixed->second;
    // The body follows the 6-byte header. For data requests its bytes 1 and 2 are the channel and
    // sequence; for connection state and disconnect, byte 0 is the channel.
    const Bytes body(datagram.size() > 6 ? datagram.begin() + 6 : datagram.end(), datagram.end());
    const unsigned char first = body.empty() ? 0 : body[0];
    const unsigned char channel = body.size() > 1 ? body[1] : 0;
    const unsigned char sequence = body.size() > 2 ? body[2] : 0;
    std::vector<Bytes> answers;
    switch (serviceType) {
    case 0x0205:
        answers.push_back(connectResponse(datagram));
        break;
    case 0x0207:
        answers.push_back(frame(0x0208, {first, _connectionStateStatus}));
        break;
    case 0x0209:
        answers.push_back(frame(0x020A, {first, 0x00}));
        break;
    case 0x0420:
    case 0x0310: {
        // Counts every data request while setDataAckStatusAfter is in force.
        const bool later = _laterDataAckStatus && ++_dataRequests > _laterDataAckStatus->first;
        const unsigned char status = later ? _laterDataAckStatus->second : _dataAckStatus;
        // Only UDP requests are acknowledged. The ack's service type is the request's plus one,
        // echoing channel and sequence with the chosen status.
        if (udp)
            answers.push_back(frame(static_cast<unsigned short>(serviceType + 1), {0x04, channel, sequence, status}));
        // A request the acknowledge refuses is not carried on: nothing answers it.
        if (body.size() > 4 && (status == 0 || !udp)) {
            // The cEMI after the 4-byte connection header goes to the handler. Its answer goes
            // back as a new request of the same service type, on the same channel, with the
            // server's own sequence.
            if (auto cemi = dataAnswer(serviceType, Bytes(body.begin() + 4, body.end())))
                answers.push_back(dataRequest(serviceType, channel, nextServerSequence(channel), *cemi));
        }
        break;
    }
    case 0x0422:
    case 0x0424:
        // Feature get and set are acked with 0x0421 over UDP, then answered with a feature
        // response.
        if (udp)
            answers.push_back(frame(0x0421, {0x04, channel, sequence, 0x00}));
        answers.push_back(featureAnswer(serviceType, body, udp));
        break;
    default:
        break;
    }
    return answers;
}

std::optional<KnxNetIpTestServer::Bytes> KnxNetIpTestServer::dataAnswer(unsigned short serviceType, const Bytes& cemi)
{
    // Tunneling requests are answered only through a set handler; device configuration requests
    // fall back on the property table.
    if (serviceType == 0x0420)
        return _tunnelingAnswer ? _tunnelingAnswer(cemi) : std::nullopt;
    return _deviceConfigurationAnswer ? _deviceConfigurationAnswer(cemi) : propertyAnswer(cemi);
}

KnxNetIpTestServer::Bytes KnxNetIpTestServer::featureAnswer(unsigned short serviceType, const Bytes& body, bool udp)
{
    const unsigned char channel = body.size() > 1 ? body[1] : 0;
    // The feature id is body byte 4, right after the connection header.
    const unsigned char featureId = body.size() > 4 ? body[4] : 0;
    auto feature = _features.find(featureId);
    unsigned char returnCode = _featureReturnCode;
    // A set uses its per-feature code if one is registered. A get of an unknown feature gets
    // _unknownFeatureReturnCode, but only while the general code is 0.
    if (serviceType == 0x0424) {
        auto setCode = _featureSetReturnCodes.find(featureId);
        if (setCode != _featureSetReturnCodes.end())
            returnCode = setCode->second;
    } else if (returnCode == 0 && feature == _features.end()) {
        returnCode = _unknownFeatureReturnCode;
    }
    // With the mismatch switch on, the answered id is one higher and wraps at 0xFF.
    Bytes response{static_cast<unsigned char>(_featureIdMismatch ? featureId + 1 : featureId), returnCode};
    if (returnCode == 0) {
        if (serviceType == 0x0424)
            _features[featureId] = Bytes(body.size() > 6 ? body.begin() + 6 : body.end(), body.end());
        else if (feature != _features.end())
            response.insert(response.end(), feature->second.begin(), feature->second.end());
    }
    // On the stream the sequence is always 0, and the channel's counter is not advanced.
    return dataRequest(0x0423, channel, udp ? nextServerSequence(channel) : static_cast<unsigned char>(0), response);
}

// M_PropRead.con / M_PropWrite.con of a local management request from the property table.
std::optional<KnxNetIpTestServer::Bytes> KnxNetIpTestServer::propertyAnswer(const Bytes& cemi)
{
    // No answer without a non-empty table, a read or write code and at least 7 bytes.
    if (_properties.empty() || cemi.size() < 7 || (cemi[0] != PropRead && cemi[0] != PropWrite))
        return std::nullopt;
    const bool write = cemi[0] == PropWrite;
    const auto objectType = static_cast<unsigned short>(cemi[1] << 8 | cemi[2]);
    // Byte 5 holds the count in its high nibble; its low nibble and byte 6 hold the start. Count 1
    // from start 1 is 0x10, 0x01.
    const unsigned int count = cemi[5] >> 4;
    const unsigned int start = static_cast<unsigned int>((cemi[5] & 0x0F) << 8 | cemi[6]);
    // Bytes 1–6 of the request are echoed in the confirmation.
    const Bytes header(cemi.begin() + 1, cemi.begin() + 7);
    const unsigned char confirmation = write ? 0xF5 : 0xFB;
    auto property = _properties.find({objectType, cemi[4]});
    // The size is counted in elements: 6 bytes with an element size of 2 give 3.
    const std::size_t size =
        property == _properties.end() ? 0 : property->second.elements.size() / property->second.elementSize;
    // With 3 elements, start 2 and count 2 pass (2 + 2 - 1 = 3), but count 3 is refused.
    if (property == _properties.end() || (start == 0 && write) || start + count - 1 > size) {
        // Negative: no elements and an error code.
        Bytes negative = ipbytes::concat({{confirmation}, header, {0x07}});
        // Byte 5 of the answer is the echoed count/start byte; its count nibble is cleared to 0.
        negative[5] &= 0x0F;
        return negative;
    }
    Bytes& elements = property->second.elements;
    const unsigned int elementSize = property->second.elementSize;
    if (write) {
        const std::size_t offset = (start - 1) * elementSize;
        // Copies no more than the request carries; data beyond count elements is ignored.
        const std::size_t length = std::min<std::size_t>(count * elementSize, cemi.size() - 7);
        std::copy(cemi.begin() + 7, cemi.begin() + 7 + static_cast<std::ptrdiff_t>(length),
                  elements.begin() + static_cast<std::ptrdiff_t>(offset));
        return ipbytes::concat({{confirmation}, header});
    }
    Bytes data;
    // Start 0 reads the current element count as a big-endian word.
    if (start == 0)
        data = {static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size & 0xFF)};
    else
        data.assign(elements.begin() + static_cast<std::ptrdiff_t>((start - 1) * elementSize),
                    elements.begin() + static_cast<std::ptrdiff_t>((start - 1 + count) * elementSize));
    return ipbytes::concat({{confirmation}, header, data});
}

void KnxNetIpTestServer::output(const Bytes& bytes, bool toStream)
{
    std::vector<Bytes> out;
    {
        std::lock_guard lock(_mutex);
        Bytes datagram = bytes;
        // The one-shot faults apply in the order corrupt, length lie, reorder, each to this
        // datagram.
        if (_corrupt) {
            _corrupt = false;
            datagram[0] = 0x07;
        }
        if (_lengthLie && datagram.size() >= 6) {
            const unsigned short total = _lengthLie(static_cast<unsigned short>(datagram.size()));
            datagram[4] = static_cast<unsigned char>(total >> 8);
            datagram[5] = static_cast<unsigned char>(total);
            _lengthLie = nullptr;
        }
        // A held datagram goes out after the next one, and after its repetition when _repeat is
        // on.
        if (_reorder) {
            _reorder = false;
            _held = datagram;
            return;
        }
        out.push_back(datagram);
        if (_repeat)
            out.push_back(datagram);
        if (_held) {
            out.push_back(*_held);
            _held.reset();
        }
    }
    // Writes happen after the lock is released; write takes the lock again for each datagram.
    for (auto& datagram : out)
        write(datagram, toStream);
}

void KnxNetIpTestServer::write(const Bytes& bytes, bool toStream)
{
    std::lock_guard lock(_mutex);
    // The stream is used only when the caller asks for it and one is open. Otherwise the bytes go
    // to the last UDP sender, and nothing is sent before any datagram has arrived.
    if (_stream && toStream) {
        _stream->sendBytes(bytes.data(), static_cast<int>(bytes.size()));
        return;
    }
    if (_client)
        _clientSocket->sendTo(bytes.data(), static_cast<int>(bytes.size()), *_client);
}

}  // namespace talvo::test::knxnetip
