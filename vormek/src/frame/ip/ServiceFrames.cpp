/*
 * Gives each known KNXnet/IP service its body test and description, built from shared helpers in
 * the anonymous namespace. Each checkBody first compares the service type with its class's
 * constant, then reads the structures its layout places in the body. An exception from such a read
 * leaves checkBody and reaches isValid, which reports false. Each toProperties writes the base
 * description under its own name, then each structure under its key through describeStructure, so
 * one unreadable structure gives "---" without stopping the others. The two requests that carry
 * cEMI data describe it first and rethrow its failure only after the frame's own keys are written.
 */
#include "frame/ip/ServiceFrames.h"

#include "frame/FrameKeys.h"
#include "frame/knx/CemiDispatch.h"
#include "utility/PropertyCollection.h"

#include <exception>

namespace vormek::frame::ip {

namespace {

constexpr std::size_t ConnectionHeaderLength = 4;
// 6 header bytes plus one channel id byte and one status byte.
constexpr std::size_t StatusResponseLength = 8;
// The status byte follows the channel id at body offset 0.
constexpr std::size_t StatusOffsetInBody = 1;

// The base description with the class's name.
void describeFrame(utility::PropertyCollection& target, const ServiceFrame& frame, const std::string& name) {
    // The qualified call skips virtual dispatch, which would re-enter the subclass's toProperties
    // and recurse; the name set next replaces "ServiceFrame".
    frame.ServiceFrame::toProperties(target);
    target.setProperty(keys::FrameName, name);
}

// A structure under its key, or "---" when it cannot be built or described.
template <class Make>
void describeStructure(utility::PropertyCollection& target, const std::string& key, Make make) {
    // make runs inside describeSubFrame, so a failure while building or describing the structure
    // is handled there.
    AbstractProtocolFrame::describeSubFrame(target, key, [&make](utility::PropertyCollection& structure) {
        make().toProperties(structure);
    });
}

// A byte of the body as a signed 32-bit value; unguarded, as the header length is read for it.
void describeBodyByte(utility::PropertyCollection& target, const ServiceFrame& frame, const std::string& key,
                      std::size_t offsetInBody) {
    // The cast to int stores a number rather than a character.
    target.setProperty(key, static_cast<int>(frame.getByte(frame.getBodyOffset() + offsetInBody)));
}

void describeChannel(utility::PropertyCollection& target, const ServiceFrame& frame) {
    describeBodyByte(target, frame, "communication_channel_id", 0);
}

void describeChannelAndStatus(utility::PropertyCollection& target, const ServiceFrame& frame) {
    describeChannel(target, frame);
    describeBodyByte(target, frame, "status", StatusOffsetInBody);
}

void describeControlEndpointAfterChannel(utility::PropertyCollection& target, const ServiceFrame& frame) {
    describeChannel(target, frame);
    // The HPAI sits at body offset + 2, behind the channel id and the reserved byte.
    describeStructure(target, "control_endpoint", [&frame] { return frame.getHpaiAfterChannel(false); });
}

void describeConnectionHeader(utility::PropertyCollection& target, const ServiceFrame& frame) {
    describeStructure(target, "connection_header", [&frame] { return frame.getConnectionHeader(false); });
}

// A request that carries a cEMI frame: the cEMI keys first, at the top level, then the frame's own.
// When the cEMI frame cannot be described, the frame's own keys are still written before the
// exception goes on to the caller.
void describeCemiRequest(utility::PropertyCollection& target, const ServiceFrame& frame, const std::string& name) {
    // Holds the cEMI failure so the frame's own descriptions still run.
    std::exception_ptr cemiFailure;
    try {
        knx::cemiToProperties(target, frame.getData(false));
    } catch (...) {
        cemiFailure = std::current_exception();
    }
    describeFrame(target, frame, name);
    describeConnectionHeader(target, frame);
    describeStructure(target, "data", [&frame] { return frame.getData(false); });
    if (cemiFailure)
        std::rethrow_exception(cemiFailure);
}

bool hasValidFirstHpai(const ServiceFrame& frame, unsigned short serviceType) {
    // The && stops at a wrong service type before any HPAI is read; a throw from the read goes on
    // to isValid.
    return frame.getServiceType() == serviceType && isHpaiValid(frame.getFirstHpai(false));
}

bool hasValidHpaiAfterChannel(const ServiceFrame& frame, unsigned short serviceType) {
    return frame.getServiceType() == serviceType && isHpaiValid(frame.getHpaiAfterChannel(false));
}

bool isStatusResponse(const ServiceFrame& frame, unsigned short serviceType) {
    // 6 header bytes + 1 channel id + 1 status = 8; any other total length fails.
    return frame.getServiceType() == serviceType && frame.getHeader(false).getTotalLength() == StatusResponseLength;
}

bool hasStandardConnectionHeader(const ServiceFrame& frame, unsigned short serviceType) {
    if (frame.getServiceType() != serviceType)
        return false;
    const ConnectionHeader header = frame.getConnectionHeader(false);
    // The view is cut to the length in byte 0, so any stated length other than 4 fails; one below
    // 4 already throws while the view is built.
    return header.getSize() == ConnectionHeaderLength && header.getStructureLength() == ConnectionHeaderLength;
}

// The connection types a connect request may ask for, with the CRI length each needs.
bool isCriValid(const CRI& cri) {
    constexpr unsigned char DeviceManagement = 3;
    constexpr unsigned char Tunnel = 4;
    constexpr unsigned char ObjectServer = 0xF0;
    // For example, 02 03 passes as device management, 04 04 02 00 passes as a link-layer tunnel,
    // and 04 04 03 00 fails on its layer.
    switch (cri.getConnectionTypeCode()) {
    case DeviceManagement:
        return cri.getSize() == 2;
    case Tunnel: {
        if (cri.getSize() != TunnelingCRI::minimumSize)
            return false;
        // Reads byte 2 of the same bytes through a TunnelingCRI view.
        const unsigned char layer = viewAs<TunnelingCRI>(cri).getKnxLayer();
        return layer == 0x02 || layer == 0x04 || layer == 0x80;
    }
    case ObjectServer:
        return cri.getSize() == 3;
    default:
        return false;
    }
}

}  // namespace

bool SearchRequest::checkBody() const {
    return hasValidFirstHpai(*this, ServiceType);
}

void SearchRequest::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "SearchRequest");
    describeStructure(target, "discovery_endpoint", [this] { return getFirstHpai(false); });
}

bool SearchResponse::checkBody() const {
    return hasValidFirstHpai(*this, ServiceType);
}

void SearchResponse::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "SearchResponse");
    describeStructure(target, "control_endpoint", [this] { return getFirstHpai(false); });
    describeStructure(target, "device_hardware", [this] {
        const std::size_t body = getBodyOffset();
        // The device hardware DIB follows the control HPAI: 6 + 8 = 14.
        return getStructureAt<DIB>(body + getByte(body), false);
    });
    describeStructure(target, "supported_service_families",
                      [this] { return getStructureAt<DIB>(getThirdStructureOffset(), false); });
}

bool DescriptionRequest::checkBody() const {
    return hasValidFirstHpai(*this, ServiceType);
}

void DescriptionRequest::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "DescriptionRequest");
    describeStructure(target, "discovery_endpoint", [this] { return getFirstHpai(false); });
}

bool DescriptionResponse::checkBody() const {
    // Only the service type is tested; the DIBs are read only when described.
    return getServiceType() == ServiceType;
}

void DescriptionResponse::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "DescriptionResponse");
    describeStructure(target, "device_hardware", [this] { return getStructureAt<DIB>(getBodyOffset(), false); });
    describeStructure(target, "supported_service_families", [this] {
        const std::size_t body = getBodyOffset();
        return getStructureAt<DIB>(body + getByte(body), false);
    });
    // DIBs after the second are not read.
    target.setProperty("other_device_information", std::string("Not Supported"));
}

bool ConnectRequest::checkBody() const {
    // The control HPAI, then the data HPAI, then the CRI are tested, and the first failure stops
    // the rest. The CRI offset is therefore taken only behind two valid 8-byte HPAIs: 22 for a
    // 6-byte header.
    if (!hasValidFirstHpai(*this, ServiceType) || !isHpaiValid(getSecondHpai(false)))
        return false;
    return isCriValid(getStructureAt<CRI>(getThirdStructureOffset(), false));
}

void ConnectRequest::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "ConnectRequest");
    describeStructure(target, "control_endpoint", [this] { return getFirstHpai(false); });
    describeStructure(target, "data_endpoint", [this] { return getSecondHpai(false); });
    describeStructure(target, "connection_request_information",
                      [this] { return getStructureAt<CRI>(getThirdStructureOffset(), false); });
}

bool ConnectResponse::checkBody() const {
    // The data HPAI sits at body offset + 2, behind the channel id and the status.
    return hasValidHpaiAfterChannel(*this, ServiceType);
}

void ConnectResponse::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "ConnectResponse");
    describeChannelAndStatus(target, *this);
    describeStructure(target, "data_endpoint", [this] { return getHpaiAfterChannel(false); });
    describeStructure(target, "connection_response_data_block",
                      [this] { return getStructureAt<CRD>(getOffsetAfterChannelHpai(), false); });
}

bool ConnectionStateRequest::checkBody() const {
    return hasValidHpaiAfterChannel(*this, ServiceType);
}

void ConnectionStateRequest::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "ConnectionStateRequest");
    describeControlEndpointAfterChannel(target, *this);
}

bool ConnectionStateResponse::checkBody() const {
    // Only the total length is tested; the channel id and status values are not.
    return isStatusResponse(*this, ServiceType);
}

void ConnectionStateResponse::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "ConnectionStateResponse");
    describeChannelAndStatus(target, *this);
}

bool DisconnectRequest::checkBody() const {
    return hasValidHpaiAfterChannel(*this, ServiceType);
}

void DisconnectRequest::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "DisconnectRequest");
    describeControlEndpointAfterChannel(target, *this);
}

bool DisconnectResponse::checkBody() const {
    return isStatusResponse(*this, ServiceType);
}

void DisconnectResponse::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "DisconnectResponse");
    describeChannelAndStatus(target, *this);
}

bool DeviceConfigurationRequest::checkBody() const {
    // Only the 4-byte connection header is tested; the cEMI bytes behind it are not checked here.
    return hasStandardConnectionHeader(*this, ServiceType);
}

void DeviceConfigurationRequest::toProperties(utility::PropertyCollection& target) const {
    describeCemiRequest(target, *this, "DeviceConfigurationRequest");
}

bool DeviceConfigurationAck::checkBody() const {
    return hasStandardConnectionHeader(*this, ServiceType);
}

void DeviceConfigurationAck::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "DeviceConfigurationAck");
    // Only the connection header is described; bytes after it are not.
    describeConnectionHeader(target, *this);
}

bool TunnellingRequest::checkBody() const {
    return hasStandardConnectionHeader(*this, ServiceType);
}

void TunnellingRequest::toProperties(utility::PropertyCollection& target) const {
    // The cEMI keys go to the top level, then the frame's keys, "connection_header" and "data".
    describeCemiRequest(target, *this, "TunnellingRequest");
}

bool TunnellingAck::checkBody() const {
    return hasStandardConnectionHeader(*this, ServiceType);
}

void TunnellingAck::toProperties(utility::PropertyCollection& target) const {
    describeFrame(target, *this, "TunnellingAck");
    describeConnectionHeader(target, *this);
}

}  // namespace vormek::frame::ip
