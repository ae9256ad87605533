/*
 * Reads one KNXnet/IP server's description over UDP. It sends a DESCRIPTION_REQUEST and, when the
 * answer shows core version 2 or later, an extended SEARCH_REQUEST asking for secured service
 * families and tunnelling information, merging each valid answer into one KnxNetIpDevice record.
 * Every series binds a fresh socket connected to the server, and attemptSeries repeats request and
 * answer until one succeeds, the attempts run out, a network error occurs or the read is given up.
 * The record changes only after an answer is fully parsed, and the returned reference is
 * overwritten by the next read.
 */
#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"

#include "access/ip/details/KnxNetIpDatagram.h"
#include "frame/knxnetip/Constants.h"
#include "frame/knxnetip/DescriptionResponseBody.h"
#include "frame/knxnetip/ExtendedSearchRequestBody.h"
#include "frame/knxnetip/ExtendedSearchResponseBody.h"
#include "frame/knxnetip/Frame.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/SRP.h"
#include "utility/Timeout.h"

#include <Poco/Exception.h>
#include <Poco/Latin1Encoding.h>
#include <Poco/Logger.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/TextConverter.h>
#include <Poco/Timespan.h>
#include <Poco/UTF8Encoding.h>
#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace vormek::access {

namespace fk = frame::knxnetip;

namespace {

// How often a wait for an answer looks whether the read is given up.
constexpr long GiveUpLookMs = 20;
// The core family's version decides whether the extended description is read.
constexpr unsigned char CoreFamily = 2;

// The record keeps UTF-8, so each name byte above 0x7F becomes two UTF-8 bytes.
std::string latin1ToUtf8(const std::string& latin1)
{
    Poco::Latin1Encoding latin1Encoding;
    Poco::UTF8Encoding utf8Encoding;
    Poco::TextConverter converter(latin1Encoding, utf8Encoding);
    std::string utf8;
    converter.convert(latin1, utf8);
    return utf8;
}

KnxNetIpDevice::ServiceFamilies toFamilies(const fk::SupportedServicesDIB& dib)
{
    KnxNetIpDevice::ServiceFamilies families;
    for (const fk::ServiceFamily& family : dib.getServiceFamilies())
        families.emplace_back(family.getId(), family.getVersion());
    return families;
}

// The blocks a response may carry; each absent block leaves its fields of the record as they were.
struct Dibs {
    std::optional<fk::DeviceInformationDIB> deviceInformation;
    std::optional<fk::SupportedServicesDIB> supported;
    std::optional<fk::SecureServicesDIB> secured;
    std::optional<fk::ExtendedDeviceInformationDIB> extended;
    std::optional<fk::TunnellingInformationDIB> tunnelling;
};

void applyDibs(KnxNetIpDevice& device, const Dibs& dibs)
{
    if (dibs.deviceInformation) {
        const fk::DeviceInformationDIB& info = *dibs.deviceInformation;
        device.setKnxMedium(info.getKnxMedium());
        device.setDeviceStatus(info.getDeviceStatus());
        device.setIndividualAddress(info.getIndividualAddress());
        device.setProjectInstallationId(info.getProjectInstallationId());
        device.setSerialNumber(knx::SixByteArray(info.getSerialNumber()));
        device.setMulticastAddress(knx::Ipv4Address(info.getRoutingMulticastAddress()));
        device.setMacAddress(knx::SixByteArray(info.getMacAddress()));
        device.setFriendlyName(latin1ToUtf8(info.getFriendlyName()));
    }
    if (dibs.supported)
        device.setServiceFamilies(toFamilies(*dibs.supported));
    if (dibs.secured)
        device.setSecuredServiceFamilies(toFamilies(*dibs.secured));
    if (dibs.extended) {
        device.setMediumStatus(dibs.extended->getMediumStatus());
        device.setMaxLocalApduLength(dibs.extended->getMaximalLocalApduLength());
        device.setDeviceDescriptorType0(dibs.extended->getDeviceDescriptorType0());
    }
    if (dibs.tunnelling) {
        device.setTunnellingMaxApduLength(dibs.tunnelling->getMaximalApduLength());
        std::vector<KnxNetIpDevice::TunnellingSlotInfo> slots;
        for (const fk::TunnellingSlot& slot : dibs.tunnelling->getTunnellingSlots())
            slots.emplace_back(slot.getIndividualAddress(), slot.getStatus());
        device.setTunnellingSlots(slots);
    }
}

// The && short-circuits, so getServiceFamilyVersion is only asked for a present family and cannot
// throw here.
bool supportsCoreVersion2(const KnxNetIpDevice& device)
{
    return device.supportsServiceFamily(CoreFamily) && device.getServiceFamilyVersion(CoreFamily) > 1;
}

std::string anyWhenEmpty(const std::string& address)
{
    return address.empty() ? std::string("0.0.0.0") : address;
}

}  // namespace

KnxNetIpDeviceDescriptionReader::KnxNetIpDeviceDescriptionReader() = default;

KnxNetIpDeviceDescriptionReader::KnxNetIpDeviceDescriptionReader(const std::string& interfaceAddress)
    : _interfaceAddress(interfaceAddress)
{}

KnxNetIpDeviceDescriptionReader::~KnxNetIpDeviceDescriptionReader()
{
    if (_bound)
        _socket.close();
}

Poco::Logger& KnxNetIpDeviceDescriptionReader::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.KnxNetIpDeviceDescriptionReader");
    return instance;
}

void KnxNetIpDeviceDescriptionReader::setResponseTimeout(unsigned int milliseconds)
{
    _responseTimeoutMs = milliseconds;
}

// Values below 1 become 1, so each series makes at least one attempt.
void KnxNetIpDeviceDescriptionReader::setAttempts(int attempts)
{
    _attempts = std::max(attempts, 1);
}

void KnxNetIpDeviceDescriptionReader::setGiveUp(std::function<bool()> giveUp)
{
    _giveUp = std::move(giveUp);
}

const KnxNetIpDevice& KnxNetIpDeviceDescriptionReader::readDescription(const std::string& interfaceAddress,
                                                                       const std::string& serverAddress,
                                                                       unsigned short serverPort, bool natMode)
{
    // The interface address and NAT mode stay set for later reads that do not pass them.
    _interfaceAddress = interfaceAddress;
    _natMode = natMode;
    return readDescription(serverAddress, serverPort);
}

const KnxNetIpDevice& KnxNetIpDeviceDescriptionReader::readDescription(const std::string& serverAddress,
                                                                       unsigned short serverPort)
{
    _serverAddress = serverAddress;
    _serverPort = serverPort;
    // Starts from an empty record, so nothing of an earlier read carries over.
    _device = KnxNetIpDevice();
    bindSocket();
    attemptSeries("readDescription", "description", [this] {
        sendDescriptionRequest();
        applyResponse(receiveResponse(fk::DescriptionResponse));
        // The extended read runs inside this attempt, with its own series and socket. If it fails
        // with a non-network error, the whole attempt fails and is made again from the description
        // request.
        if (supportsCoreVersion2(_device))
            readExtendedDescription();
    });
    return _device;
}

const KnxNetIpDevice& KnxNetIpDeviceDescriptionReader::readExtendedDescription(const KnxNetIpDevice& device)
{
    _serverAddress = device.getIpAddress().toString();
    _serverPort = device.getPort();
    // Starts from the given record, so the extended blocks are merged into what a search or
    // earlier read found; no description request is sent.
    _device = device;
    readExtendedDescription();
    return _device;
}

void KnxNetIpDeviceDescriptionReader::readExtendedDescription()
{
    bindSocket();
    attemptSeries("readExtendedDescription", "extended description", [this] {
        sendExtendedSearchRequest();
        applyResponse(receiveResponse(fk::SearchResponseExtended));
    });
}

template <typename Attempt>
void KnxNetIpDeviceDescriptionReader::attemptSeries(const char* name, const char* answer, const Attempt& attempt)
{
    // What the last answer that came was refused for (or the extended series that a description
    // was followed by failed with): then that is what the series ends with, not a time-out.
    std::string refused;
    // failed counts attempts that timed out or were refused; a success returns at once.
    for (int failed = 0; failed < _attempts;) {
        try {
            attempt();
            return;
        } catch (const Poco::Net::NetException&) {
            // Network errors end the series at once, with no further attempt.
            throw;
        } catch (const Poco::TimeoutException&) {
            if (givenUp())
                throw;
        } catch (const Poco::Exception& e) {
            if (givenUp())
                throw;
            // A later time-out does not clear this. With three attempts, a first refusal and then
            // two time-outs, the series ends with the refusal's message.
            refused = e.message().empty() ? e.displayText() : e.message();
        }
        ++failed;
        if (logger().debug())
            logger().debug(fmt::format("{}, (Retries {})", name, failed));
    }
    if (!refused.empty())
        throw Poco::Exception(refused);
    // Example: three attempts that all time out give "retries: 2)", the attempts after the first.
    throw Poco::Exception(fmt::format("No answer from device (Timeout KNXnet/IP {} response frame; retries: {})",
                                      answer, _attempts - 1));
}

void KnxNetIpDeviceDescriptionReader::bindSocket()
{
    // A new socket per series drops any datagrams left queued on the old one, such as late answers
    // to an earlier request.
    if (_bound)
        _socket.close();
    _bound = false;
    _socket = Poco::Net::DatagramSocket();
    // Port 0 lets the system choose a free port; false turns address reuse off.
    _socket.bind(Poco::Net::SocketAddress(anyWhenEmpty(_interfaceAddress), 0), false);
    _bound = true;
    // Taken after binding, so the chosen port is known for the endpoint sent in requests.
    _boundAddress = _socket.address();
    // Connected, the socket hears of errors the network reports for the server (ICMP).
    _socket.connect(Poco::Net::SocketAddress(_serverAddress, _serverPort));
}

fk::Hpai KnxNetIpDeviceDescriptionReader::ownEndpoint() const
{
    fk::Hpai endpoint;
    endpoint.setHostProtocolCode(fk::HostProtocolIpv4Udp);
    if (_natMode) {
        endpoint.setIpAddress(knx::Ipv4Address(anyWhenEmpty(_interfaceAddress)).toUInt32());
        endpoint.setPort(0);
    } else {
        const Poco::Net::SocketAddress& local = _boundAddress;
        endpoint.setIpAddress(knx::Ipv4Address(local.host().toString()).toUInt32());
        endpoint.setPort(local.port());
    }
    return endpoint;
}

void KnxNetIpDeviceDescriptionReader::sendDescriptionRequest()
{
    sendFrame(fk::KnxNetIpFrame(fk::DescriptionRequest, ownEndpoint()));
}

void KnxNetIpDeviceDescriptionReader::sendExtendedSearchRequest()
{
    fk::ExtendedSearchRequestBody body(ownEndpoint());
    // One SRP asks the server to include the secured service families and tunnelling information
    // blocks in its answer.
    body.setSrps({fk::RequestSRP({fk::SecuredServiceFamilies, fk::TunnellingInfo})});
    sendFrame(fk::KnxNetIpFrame(fk::SearchRequestExtended, body));
}

void KnxNetIpDeviceDescriptionReader::sendFrame(const fk::KnxNetIpFrame& frame)
{
    // The socket is connected, so sendBytes reaches the server without naming it.
    _socket.sendBytes(frame.getData(), static_cast<int>(frame.getSize()));
}

bool KnxNetIpDeviceDescriptionReader::waitForDatagram()
{
    // In slices when the read may be given up, so that it ends soon after it is.
    const utility::Timeout timeout(static_cast<int>(_responseTimeoutMs));
    for (;;) {
        // Checked before every slice; the resulting TimeoutException is rethrown by attemptSeries,
        // not counted as an attempt.
        if (givenUp())
            throw Poco::TimeoutException("The description read was given up");
        const long remaining = static_cast<long>(timeout.remainingMs());
        // Example: with a give-up callback and 1000 ms left, the poll waits 20 ms; without one it
        // waits the whole 1000 ms.
        const long slice = _giveUp ? std::min(remaining, GiveUpLookMs) : remaining;
        if (_socket.poll(Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(slice) * 1000),
                         Poco::Net::Socket::SELECT_READ))
            return true;
        // A slice that ends without data just leads to another poll until the whole time-out has
        // passed.
        if (timeout.isExpired())
            return false;
    }
}

fk::KnxNetIpFrame KnxNetIpDeviceDescriptionReader::receiveResponse(unsigned short expectedServiceType)
{
    if (!waitForDatagram())
        throw Poco::TimeoutException("Timeout KNXnet/IP description response frame");

    const KnxNetIpDatagram datagram = receiveKnxNetIpDatagram(_socket, LongestFrame);
    // A too-long datagram is refused, which fails the attempt and sends the request again.
    if (datagram.tooLong)
        throw Poco::Exception(fmt::format("Rcvd KNXnet/IP frame longer than {} bytes", LongestFrame));
    const Poco::Net::SocketAddress& sender = datagram.sender;
    fk::KnxNetIpFrame frame(datagram.bytes);

    bool valid = false;
    try {
        // A throw while validating counts as an invalid frame.
        valid = frame.isValid();
    } catch (const Poco::Exception&) {
    }
    if (!valid)
        throw Poco::Exception("Rcvd invalid KNXnet/IP frame");
    // An answer from another host or of another service is refused. The attempt then fails and the
    // request is sent again instead of waiting on.
    if (sender.host() != Poco::Net::IPAddress(_serverAddress) || frame.getServiceType() != expectedServiceType)
        throw Poco::Exception("Unexpected KNXnet/IP frame");
    bool bodyValid = false;
    try {
        bodyValid = frame.createBody()->isValid();
    } catch (const Poco::Exception&) {
    }
    if (!bodyValid)
        throw Poco::Exception("Rcvd invalid KNXnet/IP response frame");
    return frame;
}

void KnxNetIpDeviceDescriptionReader::applyResponse(const fk::KnxNetIpFrame& frame)
{
    // Read every block first, so a malformed response changes nothing of the record.
    Dibs dibs;
    std::vector<unsigned char> otherDibs;
    try {
        // Description responses give device information, supported services and raw further
        // blocks. Extended search responses are searched for five blocks, any of which may be
        // missing.
        if (frame.getServiceType() == fk::DescriptionResponse) {
            const fk::DescriptionResponseBody body(frame.getBody());
            dibs.deviceInformation = body.getDeviceInformationDib();
            dibs.supported = body.getSupportedServicesDib();
            otherDibs = body.getOtherDibs().getBytes();
        } else {
            const fk::ExtendedSearchResponseBody body(frame.getBody());
            dibs.deviceInformation = body.findDeviceInformationDib();
            dibs.supported = body.findSupportedServicesDib();
            dibs.secured = body.findSecureServicesDib();
            dibs.extended = body.findExtendedDeviceInformationDib();
            dibs.tunnelling = body.findTunnellingInformationDib();
        }
    } catch (const Poco::Exception& e) {
        // Any parse error becomes one refusal, with the parser's text appended.
        throw Poco::Exception("Rcvd invalid KNXnet/IP response frame", e.displayText());
    }

    KnxNetIpDevice device = _device;
    // The interface address is the local host the socket is bound to.
    device.setInterfaceAddress(knx::Ipv4Address(_boundAddress.host().toString()));
    device.setIpAddress(knx::Ipv4Address(_serverAddress));
    device.setPort(_serverPort);
    applyDibs(device, dibs);
    // Only description responses fill otherDibs, so manufacturer families come only from them.
    if (!otherDibs.empty())
        applyManufacturerDibs(device, otherDibs, logger());
    _device = device;
}

}  // namespace vormek::access
