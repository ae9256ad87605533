// TunnelingConnector: the KNXnet/IP connector of a tunnelling connection (connection type 4).
//
// cEMI telegrams go to the server in TUNNELLING_REQUEST frames and come back in TUNNELLING_REQUEST
// frames, each acknowledged over UDP. The connection is made on the link layer, the bus monitor
// or the raw layer and may ask for an individual address. It also runs the tunnelling feature
// services (TUNNELLING_FEATURE_GET/SET and their responses) and reads the individual address the
// server gave the tunnel from the connection response. The tunnelling port owns one and sends
// every telegram that is not local device management through it.
#pragma once

#include "access/ip/tunneling/details/KnxNetIpConnector.h"
#include "access/ldm/LocalDeviceManagement.h"

#include <Poco/Logger.h>

#include <atomic>
#include <vector>

namespace vormek::frame::knxnetip {
class KnxNetIpFrame;
class TunnelingFeatureBody;
}  // namespace vormek::frame::knxnetip

namespace vormek::access {

class TunnelingConnector : public KnxNetIpConnector
{
public:
    using Ptr = std::shared_ptr<TunnelingConnector>;

    // KNXnet/IP service types of the tunnelling feature services.
    static constexpr unsigned short TunnelingFeatureGet = 0x0422;
    static constexpr unsigned short TunnelingFeatureResponse = 0x0423;
    static constexpr unsigned short TunnelingFeatureSet = 0x0424;
    static constexpr unsigned short TunnelingFeatureInfo = 0x0425;

    TunnelingConnector();
    // Closes the connector when it is still open.
    ~TunnelingConnector() override;

    // Stores the layer (1 link layer, 2 bus monitor, 4 raw); a connected tunnel reconnects with it.
    // A failed reconnect restores the previous layer, emits events 5 and 4 and rethrows.
    void setLayer(Layer layer);
    Layer getLayer() const { return _layer.load(); }
    // Taken at the next connect; 0 asks for none.
    void setRequestedIndividualAddress(unsigned short address);
    unsigned short getRequestedIndividualAddress() const { return _requestedIndividualAddress.load(); }
    // The individual address in the stored tunnelling CRD; AccessPortException (0x1000) without one.
    unsigned short getTunnelIndividualAddress() const;

    // TUNNELLING_FEATURE_GET: the value of a feature whose response has return code 0.
    // TelegramTimeoutException (0x1017) "TUNNELLING_FEATURE_RESPONSE" when none comes in time. On
    // a connector that is not open (never opened, its open failed, closed) PortOpenException; on a
    // tunnel that has ended, or that ends while the response is awaited, it fails at once with
    // what ended it (throwConnectionEnded). An error status in the request's acknowledge is thrown
    // as the transport layer's sendData throws it.
    std::vector<unsigned char> readFeature(unsigned char featureId);
    // TUNNELLING_FEATURE_SET with the value; a return code other than 0 is thrown. Fails as
    // readFeature does.
    void writeFeature(unsigned char featureId, const std::vector<unsigned char>& value);

    // The CRI layer code of a layer: 0x02, 0x80, 0x04; UnsupportedLayerException (0x1005) else.
    static unsigned char toTunnelingLayer(Layer layer);

protected:
    void buildConnectRequest(std::vector<unsigned char>& bytes) override;
    void buildDataRequest(std::vector<unsigned char>& bytes, const std::vector<unsigned char>& cemi,
                          unsigned char channelId, unsigned char sequenceCounter) override;
    void buildDataAck(std::vector<unsigned char>& bytes, unsigned char channelId,
                      unsigned char sequenceCounter) override;
    void onTunnelingRequest(const connector::PacketPtr& packet) override;
    void onTunnelingFeature(const connector::PacketPtr& packet) override;

private:
    // Sends the feature request and returns its TUNNELLING_FEATURE_RESPONSE in the result frame.
    void sendFeatureRequest(unsigned short serviceType, frame::knxnetip::TunnelingFeatureBody& body,
                            frame::knxnetip::KnxNetIpFrame& result);

    std::atomic<Layer> _layer{LayerLink};
    std::atomic<unsigned short> _requestedIndividualAddress{0};
    Poco::Logger& _logger;
};

}  // namespace vormek::access
