// A KNXnet/IP server for the tests, over UDP and TCP on 127.0.0.1.
//
// It plays the server end of tunnelling and device management connections: CONNECT (with a
// refusal status on demand, and a fixed channel per connection type if wanted), CONNECTIONSTATE,
// DISCONNECT in both directions, TUNNELLING_REQUEST and DEVICE_CONFIGURATION_REQUEST with their
// acknowledges (the acknowledge status can be set, acknowledges can be withheld) and, on demand,
// an answer telegram of its own after them (an L_Data.con, an M_PropRead.con ...; none after an
// acknowledge that refuses the request), local property
// reads and writes from a property table on device management connections,
// TUNNELLING_FEATURE_GET/SET with a feature table, fixed answers for other services (a
// DESCRIPTION_RESPONSE ...) and requests of its own towards the client with a sequence counter
// per channel. Switches drop datagrams of a service type, send each outgoing datagram twice, hold
// one back to reorder it, corrupt the next one or give it a false total length, or close the TCP
// stream when a datagram of a service type comes instead of answering it.
//
// Built with a script instead, it hands every datagram to the script and sends back what the
// script returns, and nothing else (for tests that play a server byte by byte).
//
// It can also take part in a device search: answerSearches joins the search group 224.0.23.12 on a
// local interface, so that the search requests sent there reach the server like its other
// datagrams (a fixed answer to SEARCH_REQUEST makes it a server of any core version).
//
// Everything received is journalled; tests wait on the journal, never on the clock. The UDP socket
// and the TCP listener share one port number, so that a client describes the server over UDP and
// tunnels to it over TCP at one address. Answers go back the way their request came: to the
// endpoint the datagram came from (UDP, from the socket it came in on) or onto the accepted stream
// (TCP); requests of the server's own go onto the stream while there is one.
#pragma once

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/MulticastSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace talvo::test::knxnetip {

class KnxNetIpTestServer
{
public:
    using Bytes = std::vector<unsigned char>;
    // The answers to one received datagram (none: silence).
    using Script = std::function<std::vector<Bytes>(const Bytes& request)>;
    // The cEMI telegram sent after the acknowledge of a data request (none: nothing more).
    using DataAnswer = std::function<std::optional<Bytes>(const Bytes& cemi)>;

    struct Received
    {
        unsigned short serviceType = 0;
        Bytes bytes;
    };

    KnxNetIpTestServer();
    explicit KnxNetIpTestServer(Script script);
    ~KnxNetIpTestServer();
    KnxNetIpTestServer(const KnxNetIpTestServer&) = delete;
    KnxNetIpTestServer& operator=(const KnxNetIpTestServer&) = delete;

    static const std::string Host;  // "127.0.0.1"
    unsigned short udpPort() const { return _udpPort; }
    unsigned short tcpPort() const { return _tcpPort; }

    // Receives the search requests multicast to 224.0.23.12 at the port (with address reuse, so
    // several servers may share it) on the interface with the address (a test namespace's own,
    // not the loopback). Call before the search starts.
    void answerSearches(const std::string& interfaceAddress, unsigned short port = 3671);

    // Behaviour (set before the client acts).
    void setConnectStatus(unsigned char status);           // 0 accepts; others refuse
    void setNegativeConnectWithoutCrd(bool on);            // status 0x27 answered in the short form
    void setConnectionStateStatus(unsigned char status);   // answer to CONNECTIONSTATE_REQUEST
    void setDataAckStatus(unsigned char status);           // status in TUNNELLING/DEVICE_CONFIGURATION_ACK
    // The status of the acknowledges of every data request after the first `accepted` ones (from
    // now on); the earlier ones keep setDataAckStatus's.
    void setDataAckStatusAfter(unsigned int accepted, unsigned char status);
    void setChannelId(unsigned char channelId);            // next channel to give (default 7, counting up)
    // Every connection of the type (0x04 tunnel, 0x03 device management) gets this channel.
    void setFixedChannel(unsigned char connectionType, unsigned char channelId);
    void setTunnelAddress(unsigned short address);         // individual address in the tunnel CRD
    // The data endpoint (HPAI) announced in CONNECT_RESPONSE; the server's own by default.
    void setAnnouncedEndpoint(const Bytes& hpai);
    // Answers every datagram of the service type with these datagrams (as they are).
    void setFixedAnswer(unsigned short serviceType, std::vector<Bytes> answers);
    // Silence for every incoming datagram of the service type until cleared (count < 0: all).
    void dropIncoming(unsigned short serviceType, int count);
    // Sends every outgoing datagram twice.
    void setRepeatOutgoing(bool on);
    // Holds the next outgoing datagram back and sends it after the one that follows it.
    void reorderNextOutgoing();
    // Flips the header length byte of the next outgoing datagram.
    void corruptNextOutgoing();
    // Writes lie(true total length) as the total length of the next outgoing datagram's header.
    void lieAboutNextLength(std::function<unsigned short(unsigned short)> lie);
    // Closes the TCP stream, in place of any answer, the next time a datagram of the service type
    // comes on it.
    void closeStreamOnReceiving(unsigned short serviceType);
    // Feature table of TUNNELLING_FEATURE_GET/SET and the return code of both (0 by default); a
    // SET with code 0 stores the value.
    void setFeature(unsigned char featureId, const Bytes& value);
    Bytes getFeature(unsigned char featureId) const;
    void setFeatureReturnCode(unsigned char returnCode);
    // The return code of a GET of a feature outside the table while the common code is 0 (0 by
    // default: success with no value; 0xF8 says void data).
    void setUnknownFeatureReturnCode(unsigned char returnCode);
    // The return code of a SET of this feature (takes precedence over the common one).
    void setFeatureSetReturnCode(unsigned char featureId, unsigned char returnCode);
    // Answers a feature request with another feature id.
    void setFeatureIdMismatch(bool on);
    // Answers a TUNNELLING_REQUEST (after its acknowledge) on its channel with these cEMI bytes.
    void setTunnelingAnswer(DataAnswer answer);
    // Answers a DEVICE_CONFIGURATION_REQUEST (after its acknowledge) on its channel with these cEMI
    // bytes. Without one, local property reads and writes are served from the property table.
    void setDeviceConfigurationAnswer(DataAnswer answer);
    // The property table of M_PropRead/M_PropWrite (object type, property id, element size). Once
    // it holds a property, a property outside it, or elements beyond its end, get a negative
    // confirmation; an empty table answers nothing.
    void setLocalProperty(unsigned short objectType, unsigned char propertyId, unsigned int elementSize,
                          const Bytes& elements);
    Bytes getLocalProperty(unsigned short objectType, unsigned char propertyId) const;

    // Requests of the server towards the client (current client endpoint or stream).
    // A TUNNELLING_REQUEST with the given counter on the current channel (or the given one).
    void sendTunnelingRequest(unsigned char sequenceCounter, const Bytes& cemi,
                              std::optional<unsigned char> channelId = std::nullopt);
    // A TUNNELLING_REQUEST on the tunnel channel with the channel's next counter.
    void sendTunnelingRequest(const Bytes& cemi);
    // A TUNNELLING_FEATURE_INFO on the tunnel channel, with the given counter or the channel's next.
    void sendFeatureInfo(unsigned char sequenceCounter, unsigned char featureId, const Bytes& value);
    void sendFeatureInfo(unsigned char featureId, const Bytes& value);
    void sendDisconnectRequest(std::optional<unsigned char> channelId = std::nullopt);
    void sendRaw(const Bytes& bytes);
    // TCP only: the bytes as they are, in pieces of the given size, each written on its own.
    void sendStream(const Bytes& bytes, std::size_t pieceSize);
    // Closes the accepted TCP stream (the worker does it, this waits until it has).
    void closeStream();

    // The journal.
    std::vector<Received> received() const;
    std::vector<Received> received(unsigned short serviceType) const;
    // Every datagram received, in order.
    std::vector<Bytes> requests() const;
    // The cEMI telegrams of the client's data requests of one service type (0x0420 or 0x0310).
    std::vector<Bytes> telegrams(unsigned short serviceType) const;
    // Waits (bounded by a generous limit) until count datagrams of the type have come.
    bool waitForReceived(unsigned short serviceType, std::size_t count) const;
    // Waits until count datagrams of any type have come.
    bool waitForRequests(std::size_t count) const;
    // Waits until the predicate over the journal holds.
    bool waitUntil(const std::function<bool(const std::vector<Received>&)>& condition) const;
    void clearJournal();
    // The channel of the last connection.
    unsigned char channelId() const;
    Poco::Net::SocketAddress clientAddress() const;
    bool hasStream() const;
    // Waits until no TCP stream is open (the client closed it, or the server did).
    bool waitForNoStream() const;

    // A frame with header (version 0x10) around the body.
    static Bytes frame(unsigned short serviceType, const Bytes& body);

private:
    using PropertyKey = std::pair<unsigned short, unsigned char>;
    struct Property
    {
        unsigned int elementSize = 0;
        Bytes elements;
    };

    void start();
    void serve();
    // Takes one datagram from the socket when one is waiting, and handles it.
    void serveDatagram(Poco::Net::DatagramSocket& socket, long pollMicroseconds);
    void handle(const Bytes& datagram, bool fromStream);
    // The built-in answers; acknowledges only to requests that came over UDP.
    std::vector<Bytes> answer(unsigned short serviceType, const Bytes& datagram, bool udp);
    std::optional<Bytes> dataAnswer(unsigned short serviceType, const Bytes& cemi);
    std::optional<Bytes> propertyAnswer(const Bytes& cemi);
    Bytes featureAnswer(unsigned short serviceType, const Bytes& body, bool udp);
    Bytes dataRequest(unsigned short serviceType, unsigned char channel, unsigned char sequence, const Bytes& body) const;
    // Onto the stream when toStream and there is one, else to the last client endpoint.
    void output(const Bytes& bytes, bool toStream = true);
    void write(const Bytes& bytes, bool toStream = true);
    // Shuts down, closes and forgets the stream; with the lock held, on the worker (which may be
    // using the socket at any other moment) or once it has ended.
    void closeStreamLocked();
    Bytes connectResponse(const Bytes& request);
    unsigned char nextServerSequence(unsigned char channel);
    // A request of the service type on the tunnel channel with the channel's next counter.
    void sendOnTunnel(unsigned short serviceType, const Bytes& body);
    unsigned char tunnelChannel() const;

    Script _script;
    Poco::Net::DatagramSocket _udp;
    std::optional<Poco::Net::MulticastSocket> _search;
    Poco::Net::ServerSocket _listener;
    unsigned short _udpPort = 0;
    unsigned short _tcpPort = 0;

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<Received> _journal;
    std::optional<Poco::Net::SocketAddress> _client;
    // The socket the client's last datagram came in on, which answers it.
    Poco::Net::DatagramSocket* _clientSocket = &_udp;
    std::optional<Poco::Net::StreamSocket> _stream;
    bool _streamCloseRequested = false;
    std::vector<unsigned char> _streamPending;

    unsigned char _connectStatus = 0;
    bool _negativeWithoutCrd = false;
    unsigned char _connectionStateStatus = 0;
    unsigned char _dataAckStatus = 0;
    unsigned int _dataRequests = 0;
    std::optional<std::pair<unsigned int, unsigned char>> _laterDataAckStatus;  // after so many requests
    unsigned char _nextChannel = 7;
    std::map<unsigned char, unsigned char> _fixedChannels;     // by connection type
    std::map<unsigned char, unsigned char> _connectedChannels;  // by connection type
    unsigned char _channel = 0;
    unsigned short _tunnelAddress = 0x11F1;
    std::optional<Bytes> _announcedEndpoint;
    std::map<unsigned short, std::vector<Bytes>> _fixedAnswers;
    std::map<unsigned short, int> _drops;
    bool _repeat = false;
    bool _reorder = false;
    std::optional<Bytes> _held;
    bool _corrupt = false;
    std::function<unsigned short(unsigned short)> _lengthLie;
    std::optional<unsigned short> _closeStreamOn;
    std::map<unsigned char, Bytes> _features;
    unsigned char _featureReturnCode = 0;
    unsigned char _unknownFeatureReturnCode = 0;
    std::map<unsigned char, unsigned char> _featureSetReturnCodes;
    bool _featureIdMismatch = false;
    std::map<unsigned char, unsigned char> _serverSequences;  // by channel
    DataAnswer _tunnelingAnswer;
    DataAnswer _deviceConfigurationAnswer;
    std::map<PropertyKey, Property> _properties;

    std::atomic<bool> _stop{false};
    std::thread _worker;
};

}  // namespace talvo::test::knxnetip
