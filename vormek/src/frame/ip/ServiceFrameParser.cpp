/*
 * Picks the frame class for a KNXnet/IP frame's service type after testing only its header, and
 * keeps the last frame it made. createFrame first views the bytes as a plain ServiceFrame with the
 * parser's accepted versions. The base checkBody accepts every body, so isValid there tests the
 * header alone. It then makes the class that matches the service type over the same bytes. parse
 * stores the result and getFrame hands it out by reference.
 */
#include "frame/ip/ServiceFrameParser.h"

#include "frame/ip/ServiceFrames.h"

#include <Poco/Exception.h>

namespace vormek::frame::ip {

namespace {

template <class Frame>
ServiceFrame::Ptr make(const unsigned char* data, std::size_t length, bool copy) {
    return std::make_shared<Frame>(data, length, copy);
}

}  // namespace

ServiceFrameParser::ServiceFrameParser() = default;

ServiceFrameParser::ServiceFrameParser(const unsigned char* data, std::size_t length, bool copy) {
    parse(data, length, copy);
}

void ServiceFrameParser::setProtocolVersions(const std::vector<unsigned char>& versions) {
    if (&versions != &versions_)
        versions_ = versions;
}

void ServiceFrameParser::parse(const unsigned char* data, std::size_t length, bool copy) {
    // frame_ changes only after createFrame returns, so a throw leaves the previous frame in
    // place.
    frame_ = createFrame(data, length, copy);
}

ServiceFrame& ServiceFrameParser::getFrame() const {
    if (!frame_)
        throw Poco::IllegalStateException("No ServiceFrame parsed");
    // The reference stays valid while frame_ holds this object; a later parse can release it.
    return *frame_;
}

ServiceFrame::Ptr ServiceFrameParser::createFrame(const unsigned char* data, std::size_t length, bool copy) const {
    // The test view never copies, whatever copy says; only the returned frame follows copy.
    ServiceFrame header(data, length, false);
    header.setProtocolVersions(versions_);
    if (!header.isValid())
        throw Poco::Exception("Invalid frame type, unable to create a ServiceFrame", 0);
    // The frame made here gets no version list from the parser; only the test view above uses
    // versions_.
    switch (header.getServiceType()) {
    case SearchRequest::ServiceType:
        return make<SearchRequest>(data, length, copy);
    case SearchResponse::ServiceType:
        return make<SearchResponse>(data, length, copy);
    case DescriptionRequest::ServiceType:
        return make<DescriptionRequest>(data, length, copy);
    case DescriptionResponse::ServiceType:
        return make<DescriptionResponse>(data, length, copy);
    case ConnectRequest::ServiceType:
        return make<ConnectRequest>(data, length, copy);
    case ConnectResponse::ServiceType:
        return make<ConnectResponse>(data, length, copy);
    case ConnectionStateRequest::ServiceType:
        return make<ConnectionStateRequest>(data, length, copy);
    case ConnectionStateResponse::ServiceType:
        return make<ConnectionStateResponse>(data, length, copy);
    case DisconnectRequest::ServiceType:
        return make<DisconnectRequest>(data, length, copy);
    case DisconnectResponse::ServiceType:
        return make<DisconnectResponse>(data, length, copy);
    case DeviceConfigurationRequest::ServiceType:
        return make<DeviceConfigurationRequest>(data, length, copy);
    case DeviceConfigurationAck::ServiceType:
        return make<DeviceConfigurationAck>(data, length, copy);
    case TunnellingRequest::ServiceType:
        return make<TunnellingRequest>(data, length, copy);
    case TunnellingAck::ServiceType:
        return make<TunnellingAck>(data, length, copy);
    default:
        // An unknown service type still yields a frame, and its body test accepts every body.
        return make<ServiceFrame>(data, length, copy);
    }
}

}  // namespace vormek::frame::ip
