// RoutingPort: the KNX access port that reaches an installation by KNXnet/IP routing (type key
// "knx.ip.routing"): every telegram travels as one UDP datagram to and from a multicast group
// (by default 224.0.23.12, port 3671) on one local interface.
//
// There is no interface device behind it and no connection to set up: the values that other ports
// read from their interface (protocol cEMI, link layer or raw, maximal APDU length 254, serial
// number, manufacturer id, individual address) it answers itself. Open joins the configured group
// on the configured interface (0.0.0.0: the first up, multicast-capable IPv4 interface) through a
// KnxNetIpRoutingChannel and, when that group is not 224.0.23.12, a second channel on 224.0.23.12
// that passes up system broadcasts only.
//
// Sending (txImpl, on the caller's thread, one send at a time): the telegram is adapted to an
// L_Data.ind with the port's source address ("knx.ip.routing.auto_adapt"), wrapped in a
// ROUTING_INDICATION or ROUTING_SYSTEM_BROADCAST, multicast on the configured group and confirmed
// once its echo came back, by an L_Data.con delivered before the send returns. The report of the
// sent telegram and its L_Data.con take the echo's place among what the configured channel hands
// up: they leave on that channel's delivery worker after every telegram received before the echo
// and before every one received after it (an answer is never handed up ahead of the confirmation
// of its request). Only while a listener sends synchronously from that worker do they leave on the
// sender's thread as soon as the echo came (KnxNetIpRoutingChannel). The second channel's system
// broadcasts have a delivery worker of their own, in no order with the confirmation. Sends keep
// "knx.ip.routing.delay_time" apart and wait out a router's ROUTING_BUSY for at most one second
// (RoutingSendPacing). Closing the port ends a send that waits for its turn or its echo at once.
// Receiving (onKnxNetIpPacket, on each channel's delivery worker, which takes the datagrams over
// from the channel's receive worker a batch at a time): routing indications pass the link-layer
// filters ("knx.ip.routing.filter_destination") into the KNX port's receive path; system
// broadcasts pass unfiltered. Frames the port cannot read (secure frames, datagrams too short for
// a header, cut-short cEMI) are counted and dropped, and logged once per reason and every 1000th
// time (DroppedFrameCounter); nothing received throws.
//
// Secure routing is not supported: a port set to secure refuses to open, and its backbone key is
// kept as a secret (never logged, described, listed among the configuration keys or copied).
#pragma once

#include "access/core/KnxPort.h"
#include "access/ip/routing/DroppedFrameCounter.h"
#include "access/ip/routing/RoutingSendPacing.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

namespace vormek::access {

class KnxNetIpRoutingChannel;

class RoutingPort : public KnxPort
{
public:
    using Ptr = std::shared_ptr<RoutingPort>;

    static const std::string StandardMulticastAddress;  // "224.0.23.12"

    RoutingPort();
    // Closes the port, then releases the channels.
    ~RoutingPort() override;

    // "<group> on <interface>", with " (<n> x)" when the port came from a search that counted n routers.
    std::string getDescription() const override;
    void writeProperty(const std::string& key, const Poco::Dynamic::Var& value) override;
    void getConfigurationKeys(std::set<std::string>& keys) const override;
    void resetProperties() override;
    bool isListed() const override;
    bool isEnabledByDefault() const override;

    void clearSecurityProperties() override;
    void writeIndividualAddress(unsigned int address) override;
    void writeSerialNumber(const Poco::Dynamic::Var& serialNumber) override;
    void readSerialNumber(std::vector<unsigned char>& serialNumber) override;
    void writeManufacturerId(unsigned int id) override;
    unsigned int readManufacturerId() override;
    unsigned int readMaxApduLength() override;

    // A frame one of the channels received; runs on that channel's delivery worker. Never throws
    // for the bytes received.
    void onKnxNetIpPacket(const connector::PacketPtr& packet);

protected:
    // The routers found by a device search on every local interface.
    void enumerateImpl(std::vector<utility::PropertyCollection>& descriptions) override;
    void openImpl() override;
    void closeImpl() override;
    bool isOpenImpl() override;
    void txImpl(connector::PacketPtr packet) override;

    unsigned int readSupportedProtocolsImpl() override;
    void writeProtocolImpl(unsigned int protocol) override;
    unsigned int readProtocolImpl() override;
    unsigned int readSupportedLayersImpl() override;
    unsigned int writeLayerImpl(unsigned int layer) override;
    unsigned int readLayerImpl() override;

private:
    static Poco::Logger& logger();

    void initRoutingProperties();
    // Opens a channel and connects its packets and events to this port.
    std::unique_ptr<KnxNetIpRoutingChannel> openChannel(const std::string& group, const std::string& interface,
                                                        unsigned int timeToLive, bool systemBroadcastOnly,
                                                        boost::signals2::scoped_connection& packetConnection,
                                                        boost::signals2::scoped_connection& eventConnection);
    void deleteChannels();
    // The interface text, with 0.0.0.0 replaced by the first suitable local interface.
    std::string chooseInterface(const std::string& configured);

    // Send path (RoutingPortTraffic.cpp).
    void sendTelegram(const connector::PacketPtr& packet);
    connector::PacketPtr adaptTelegram(const connector::PacketPtr& packet);
    connector::PacketPtr toRoutingFrame(const connector::PacketPtr& telegram);
    void sendFrame(const std::vector<unsigned char>& frame);
    // The configured channel's echo listener: reports the pending send as sent and confirms it.
    void onEcho();
    void confirmTelegram(const connector::PacketPtr& telegram);
    // Receive path.
    void onRoutingIndication(const std::vector<unsigned char>& telegram);
    bool acceptRoutingIndication(const std::vector<unsigned char>& telegram);
    void onRoutingBusy(const std::vector<unsigned char>& body);
    void onRoutingLostMessage(const std::vector<unsigned char>& body);

    std::atomic<bool> _open{false};
    RoutingSendPacing _pacing;
    DroppedFrameCounter _droppedSecureFrames;
    DroppedFrameCounter _droppedMalformedFrames;
    DroppedFrameCounter _droppedMalformedTelegrams;
    // One send at a time; held while the channels are replaced.
    std::mutex _sendLock;
    // The packet being sent and the telegram it went out as: set by the sender while it holds the
    // send lock and read by the configured channel's echo listener while that send waits.
    struct PendingSend
    {
        connector::PacketPtr packet;
        connector::PacketPtr telegram;
    };
    PendingSend _pendingSend;
    std::unique_ptr<KnxNetIpRoutingChannel> _configuredChannel;
    std::unique_ptr<KnxNetIpRoutingChannel> _standardChannel;
    boost::signals2::scoped_connection _configuredPacketConnection;
    boost::signals2::scoped_connection _configuredEventConnection;
    boost::signals2::scoped_connection _standardPacketConnection;
    boost::signals2::scoped_connection _standardEventConnection;
};

}  // namespace vormek::access
