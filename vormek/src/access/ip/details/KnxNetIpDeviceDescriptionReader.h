// KnxNetIpDeviceDescriptionReader: asks one known KNXnet/IP server for its self-description over
// unicast UDP and fills a KnxNetIpDevice record from the answers.
//
// It sends a DESCRIPTION_REQUEST and, to servers whose core version is 2 or higher, a
// SEARCH_REQUEST_EXTENDED addressed to the server alone that asks for the secured service
// families and the tunnelling slots. Each request series makes up to three attempts of one
// request and one wait (4 s by default) and then gives up with one exception: what the last
// answer that came was refused for (an invalid frame, one longer than a KNXnet/IP frame can be),
// or, when nothing came, the time-out. Answers are read whole, however many description blocks
// they hold. The socket is connected to the server, so that what the network reports (a name that
// does not resolve, no route, an ICMP port unreachable) ends the read at once with the socket's
// own Poco::Net::NetException instead of a time-out. The tunnelling port reads its server this
// way at every open (giving the read up when its open is abandoned), the device search completes
// its records with the extended form, and the port user interface reads a hand-entered server
// before it creates a port. Everything runs and blocks on the caller's thread.
#pragma once

#include "access/ip/details/KnxNetIpDevice.h"

#include <Poco/Net/DatagramSocket.h>

#include <functional>
#include <string>

namespace Poco {
class Logger;
}

namespace vormek::frame::knxnetip {
class KnxNetIpFrame;
class Hpai;
}

namespace vormek::access {

class KnxNetIpDeviceDescriptionReader
{
public:
    static constexpr unsigned int DefaultResponseTimeoutMs = 4000;
    static constexpr int Attempts = 3;

    // Binds to any local interface.
    KnxNetIpDeviceDescriptionReader();
    // Binds to the local IPv4 address given as dotted text ("0.0.0.0" or empty: any).
    explicit KnxNetIpDeviceDescriptionReader(const std::string& interfaceAddress);
    ~KnxNetIpDeviceDescriptionReader();

    KnxNetIpDeviceDescriptionReader(const KnxNetIpDeviceDescriptionReader&) = delete;
    KnxNetIpDeviceDescriptionReader& operator=(const KnxNetIpDeviceDescriptionReader&) = delete;

    // Stores the interface and NAT mode, then reads as below. In NAT mode the requests name
    // the interface address and port 0 as the address to answer to.
    const KnxNetIpDevice& readDescription(const std::string& interfaceAddress, const std::string& serverAddress,
                                          unsigned short serverPort, bool natMode);
    // A fresh record from the server's DESCRIPTION_RESPONSE, completed by the extended blocks
    // when the server's core version is 2 or higher. After three failed attempts a Poco::Exception:
    // the refusal of the last answer that came (e.g. "Rcvd invalid KNXnet/IP frame", or the
    // extended series' "No answer from device (Timeout KNXnet/IP extended description response
    // frame; retries: 2)" when a description came but not its extended blocks), else "No answer
    // from device (Timeout KNXnet/IP description response frame; retries: 2)" (the count is the
    // attempts less one); the socket's exception when it cannot be bound.
    const KnxNetIpDevice& readDescription(const std::string& serverAddress, unsigned short serverPort);
    // Completes a copy of the given record (the server at its address and port) with the extended
    // blocks and returns it.
    const KnxNetIpDevice& readExtendedDescription(const KnxNetIpDevice& device);
    // The extended request series on the stored server, adding to the current record.
    void readExtendedDescription();

    // How long each attempt waits for its answer (tests shorten it).
    void setResponseTimeout(unsigned int milliseconds);
    // Attempts of each request series (at least 1; Attempts by default).
    void setAttempts(int attempts);
    // Asked every few milliseconds while an answer is awaited: once it says true, the read ends at
    // once with Poco::TimeoutException "The description read was given up" (the tunnelling port's
    // open that its owner abandoned). None by default.
    void setGiveUp(std::function<bool()> giveUp);

private:
    static Poco::Logger& logger();

    // Up to the set number of attempts until one succeeds. A socket error ends the series at once.
    // Otherwise it ends with the refusal of the last answer that came (Poco::Exception with its
    // text), or, when none came, "No answer from device (Timeout KNXnet/IP <answer> response frame;
    // retries: n)"; each failed attempt is traced as "<name>, (Retries n)".
    template <typename Attempt>
    void attemptSeries(const char* name, const char* answer, const Attempt& attempt);
    void bindSocket();
    frame::knxnetip::Hpai ownEndpoint() const;
    void sendDescriptionRequest();
    void sendExtendedSearchRequest();
    void sendFrame(const frame::knxnetip::KnxNetIpFrame& frame);
    frame::knxnetip::KnxNetIpFrame receiveResponse(unsigned short expectedServiceType);
    // Whether a datagram came within the response time-out; throws when the read is given up.
    bool waitForDatagram();
    bool givenUp() const { return _giveUp && _giveUp(); }
    void applyResponse(const frame::knxnetip::KnxNetIpFrame& frame);

    Poco::Net::DatagramSocket _socket;
    bool _bound = false;
    // The address the socket was bound to (before it was connected to the server).
    Poco::Net::SocketAddress _boundAddress;
    std::string _interfaceAddress;
    std::string _serverAddress;
    unsigned short _serverPort = 0;
    bool _natMode = false;
    KnxNetIpDevice _device;
    unsigned int _responseTimeoutMs = DefaultResponseTimeoutMs;
    int _attempts = Attempts;
    std::function<bool()> _giveUp;
};

}  // namespace vormek::access
