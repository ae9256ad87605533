/*
 * Supplies the tunnelling-specific frames and handlers to the KnxNetIpConnector base: the connect
 * request, the data request, the data acknowledge, incoming tunnelling requests and feature
 * frames. _layer and _requestedIndividualAddress are atomics read by buildConnectRequest at each
 * connect, so setLayer stores first and then reconnects. Feature get and set both go through
 * sendFeatureRequest. It stamps the channel id and the transport layer's sequence counter under
 * ExchangeLock, sends, and then waits outside the lock for a TUNNELLING_FEATURE_RESPONSE with the
 * same feature id.
 */
#include "access/ip/tunneling/details/TunnelingConnector.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/ip/tunneling/details/KnxNetIpTransportLayer.h"
#include "connector/QueueConnector.h"
#include "frame/knxnetip/Frame.h"
#include "frame/knxnetip/TunnelingFeatureBody.h"
#include "knx/KnxNetIpFrames.h"
#include "describe/ReturnCodes.h"
#include "knx/TunnelingFeatureText.h"

#include <fmt/format.h>

namespace vormek::access {

namespace {

// Connection header (4), feature id, return code or reserved byte.
constexpr std::size_t FeatureBodyHeaderSize = 6;

}  // namespace

TunnelingConnector::TunnelingConnector()
    : _logger(Poco::Logger::get("vormek.access.TunnelingConnector"))
{
}

TunnelingConnector::~TunnelingConnector()
{
    try {
        if (isOpen())
            close();
    } catch (...) {
        // a failed close at destruction is already logged and stored
    }
}

// Only these three layers have a CRI code. Any other layer, for example LayerTransport (8), throws
// with the message "8".
unsigned char TunnelingConnector::toTunnelingLayer(Layer layer)
{
    switch (layer) {
    case LayerLink:
        return knx::TunnelingCRI::LinkLayer;
    case LayerBusmonitor:
        return knx::TunnelingCRI::BusmonitorLayer;
    case LayerRaw:
        return knx::TunnelingCRI::RawLayer;
    default:
        throw UnsupportedLayerException(fmt::format("{}", static_cast<unsigned int>(layer)));
    }
}

void TunnelingConnector::setLayer(Layer layer)
{
    // The new layer is stored before the reconnect, because connect builds its request from
    // _layer.
    const Layer previous = _layer.load();
    if (layer == previous)
        return;
    _layer.store(layer);
    // A tunnel that is not connected only keeps the layer for its next connect.
    if (!isConnected())
        return;
    try {
        disconnect(Farewell::Exchange);
        connect();
    } catch (...) {
        // After a failed reconnect the tunnel is left closed. Restoring the old layer makes the
        // next connect use what was in effect, and the events tell listeners that the tunnel
        // terminated and closed.
        _layer.store(previous);
        notifyEvent(TerminatedEvent);
        notifyEvent(connector::ClosedEvent);
        throw;
    }
}

void TunnelingConnector::setRequestedIndividualAddress(unsigned short address)
{
    _requestedIndividualAddress.store(address);
}

unsigned short TunnelingConnector::getTunnelIndividualAddress() const
{
    try {
        knx::TunnelingCRD crd;
        // An empty CRD, one that fails to decode (Poco::Exception) or one that decodes as invalid
        // all lead to the AccessPortException below.
        const std::vector<unsigned char> bytes = getCrd();
        if (!bytes.empty()) {
            crd.decode(bytes);
            if (crd.isValid())
                return crd.getIndividualAddress();
        }
    } catch (const Poco::Exception&) {
        // falls through to the refusal below
    }
    throw AccessPortException("The tunnel individual address could not extract from the CRD");
}

void TunnelingConnector::buildConnectRequest(std::vector<unsigned char>& bytes)
{
    const unsigned char layerCode = toTunnelingLayer(_layer.load());
    const unsigned short requested = _requestedIndividualAddress.load();
    // A nonzero requested address selects the extended connect request, which carries the address
    // in its CRI. 0 sends the plain request with only the layer.
    if (requested != 0) {
        knx::ExtendedTunnelingConnectRequestFrame request;
        fillHpai(request.getBody().getControlEndpoint());
        fillHpai(request.getBody().getDataEndpoint());
        request.getBody().getCri().setLayer(layerCode);
        request.getBody().getCri().setIndividualAddress(requested);
        request.encode(bytes);
        return;
    }
    knx::TunnelingConnectRequestFrame request;
    fillHpai(request.getBody().getControlEndpoint());
    fillHpai(request.getBody().getDataEndpoint());
    request.getBody().getCri().setLayer(layerCode);
    request.encode(bytes);
}

void TunnelingConnector::buildDataRequest(std::vector<unsigned char>& bytes, const std::vector<unsigned char>& cemi,
                                          unsigned char channelId, unsigned char sequenceCounter)
{
    knx::TunnelingRequestFrame request;
    // The body is filled with the cEMI bytes, the channel id and the sequence counter.
    knx::setupDataRequestBody(request.getBody(), cemi, channelId, sequenceCounter);
    request.encode(bytes);
}

void TunnelingConnector::buildDataAck(std::vector<unsigned char>& bytes, unsigned char channelId,
                                      unsigned char sequenceCounter)
{
    knx::TunnelingAckFrame ack;
    knx::setupDataAckBody(ack.getBody(), channelId, sequenceCounter);
    ack.encode(bytes);
}

void TunnelingConnector::onTunnelingRequest(const connector::PacketPtr& packet)
{
    knx::TunnelingRequestFrame request;
    // Decoding, checking and acknowledging of the request are left to the shared
    // onDataRequestFrame; the name is passed along with the frame.
    onDataRequestFrame(packet, request, request.getBody(), "Tunneling Request");
}

void TunnelingConnector::onTunnelingFeature(const connector::PacketPtr& packet)
{
    frame::knxnetip::KnxNetIpFrame frame(packet->getBuffer());
    frame::AbstractProtocolFrame bodyView = frame.getBody();
    frame::knxnetip::TunnelingFeatureBody body(bodyView.getData(), bodyView.getSize(), true);
    const frame::knxnetip::ConnectionHeader header = body.getConnectionHeader();
    // A feature frame for another channel is logged and dropped without an acknowledge.
    if (header.getCommunicationChannelId() != getChannelId()) {
        if (_logger.warning())
            _logger.warning("Received Tunneling feature with invalid channel id");
        return;
    }
    // Only over UDP is the feature frame acknowledged here; over any other transport protocol the
    // handler returns without sending anything.
    if (getTransportProtocol() != ProtocolUdp)
        return;
    acknowledgeInSequence(header.getSequenceCounter());
}

void TunnelingConnector::sendFeatureRequest(unsigned short serviceType, frame::knxnetip::TunnelingFeatureBody& body,
                                            frame::knxnetip::KnxNetIpFrame& result)
{
    // The receive queue exists before the request is sent and until the method returns;
    // waitForServiceType reads the response from it.
    connector::ScopedQueueConnectorRxQueue queue(*this);
    auto transportLayer = getTransportLayer();
    // Not open (never opened, its open failed, closed): nothing to send on.
    if (!transportLayer)
        throw PortOpenException();
    // The timings are taken once, before sending, so the wait uses the feature response time-out
    // in effect at that point.
    const KnxNetIpTimings timings = getTimings();
    {
        // Feature requests share the send sequence counter with the data requests: one at a time.
        ExchangeLock exchange(*this);
        // A tunnel that has ended takes no request: it fails at once with what ended the tunnel.
        if (!isConnected())
            throwConnectionEnded(false);
        const unsigned char channelId = getChannelId();
        frame::knxnetip::ConnectionHeader header = body.getConnectionHeader();
        header.setCommunicationChannelId(channelId);
        // Channel id and sequence counter are set while ExchangeLock is held, so no data request
        // can take the same counter between reading it and sending.
        header.setSequenceCounter(transportLayer->getSequenceCounter());
        const frame::knxnetip::KnxNetIpFrame request(serviceType, body);
        transportLayer->sendData(std::vector<unsigned char>(request.getData(), request.getData() + request.getSize()),
                                 channelId);
    }
    // The wait runs after the lock is released. The predicate ends it early when exchanges are
    // abandoned or the tunnel is no longer connected.
    try {
        // The end of the tunnel ends the wait: no response can come any more.
        waitForServiceType(queue, TunnelingFeatureResponse, result, timings.featureResponseMs,
                           [this] { return exchangesAbandoned() || !isConnected(); });
    } catch (const Poco::TimeoutException&) {
        // A wait that failed because the tunnel ended is reported with what ended it. An abandoned
        // exchange, or a plain time-out, becomes TelegramTimeoutException.
        if (!isConnected() && !exchangesAbandoned())
            throwConnectionEnded(true);
        throw TelegramTimeoutException("TUNNELLING_FEATURE_RESPONSE");
    }
    frame::AbstractProtocolFrame responseView = result.getBody();
    const frame::knxnetip::TunnelingFeatureBody response(responseView.getData(), responseView.getSize(), true);
    // A response for a different feature id is rejected, even though its service type matched.
    if (response.getFeatureId() != body.getFeatureId())
        throw InvalidTelegramException("Unexpected Feature Response");
}

std::vector<unsigned char> TunnelingConnector::readFeature(unsigned char featureId)
{
    // A GET body holds only the header, with no feature value.
    frame::knxnetip::TunnelingFeatureBody body(FeatureBodyHeaderSize);
    body.setFeatureId(featureId);
    frame::knxnetip::KnxNetIpFrame result;
    sendFeatureRequest(TunnelingFeatureGet, body, result);
    frame::AbstractProtocolFrame responseView = result.getBody();
    const frame::knxnetip::TunnelingFeatureBody response(responseView.getData(), responseView.getSize(), true);
    // Any nonzero return code fails the read. The message names the feature and the text of the
    // return code.
    const unsigned char returnCode = response.getReturnCode();
    if (returnCode != 0)
        throw InvalidTelegramException(fmt::format("Read feature failed ({}): {}", knx::getTunnelingFeatureText(featureId),
                                                   knx::getReturnCodeText(returnCode)));
    return response.getFeatureValue();
}

void TunnelingConnector::writeFeature(unsigned char featureId, const std::vector<unsigned char>& value)
{
    // A SET body is the header plus the value, for example 6 + 2 = 8 bytes for a two-byte value.
    frame::knxnetip::TunnelingFeatureBody body(FeatureBodyHeaderSize + value.size());
    body.setFeatureId(featureId);
    // An empty value leaves the body at header size only.
    if (!value.empty())
        body.setFeatureValue(value);
    frame::knxnetip::KnxNetIpFrame result;
    sendFeatureRequest(TunnelingFeatureSet, body, result);
    frame::AbstractProtocolFrame responseView = result.getBody();
    const frame::knxnetip::TunnelingFeatureBody response(responseView.getData(), responseView.getSize(), true);
    const unsigned char returnCode = response.getReturnCode();
    // Unlike readFeature, a refused write goes through throwNegativeResponseException with the raw
    // return code.
    if (returnCode != 0)
        throwNegativeResponseException(returnCode,
                                       fmt::format("Write feature failed ({})", knx::getTunnelingFeatureText(featureId)));
}

}  // namespace vormek::access
