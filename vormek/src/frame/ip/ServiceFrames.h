// One class per KNXnet/IP service that the display family knows (see ServiceFrame.h): each checks
// the body of its service type and describes it, its structures nested under one key each. The
// requests that carry a cEMI frame describe it first, with its keys at the top level
// ("message_code", ...), through the cEMI dispatch (frame/knx/CemiDispatch.h).
#pragma once

#include "frame/ip/ServiceFrame.h"

namespace vormek::frame::ip {

// 0x0201: HPAI (discovery endpoint). Describes "discovery_endpoint".
class SearchRequest : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0201;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0202: HPAI (control endpoint), DIB (device hardware), DIB (supported service families). Describes "control_endpoint", "device_hardware", "supported_service_families".
class SearchResponse : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0202;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0203: HPAI (endpoint). Describes "discovery_endpoint".
class DescriptionRequest : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0203;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0204: DIB (device hardware), DIB (supported service families), further DIBs. Describes "device_hardware", "supported_service_families", "other_device_information" "Not Supported".
class DescriptionResponse : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0204;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0205: HPAI (control endpoint), HPAI (data endpoint), CRI. Describes "control_endpoint", "data_endpoint", "connection_request_information".
class ConnectRequest : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0205;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0206: channel id, status, HPAI (data endpoint), CRD. Describes "communication_channel_id", "status", "data_endpoint", "connection_response_data_block".
class ConnectResponse : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0206;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0207: channel id, reserved, HPAI (control endpoint). Describes "communication_channel_id", "control_endpoint".
class ConnectionStateRequest : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0207;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0208: channel id, status. Describes "communication_channel_id", "status".
class ConnectionStateResponse : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0208;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0209: channel id, reserved, HPAI (control endpoint). Describes "communication_channel_id", "control_endpoint".
class DisconnectRequest : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0209;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x020A: channel id, status. Describes "communication_channel_id", "status".
class DisconnectResponse : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x020A;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0310: connection header, cEMI frame. Describes the cEMI keys at the top level, "connection_header", "data".
class DeviceConfigurationRequest : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0310;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0311: connection header. Describes "connection_header".
class DeviceConfigurationAck : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0311;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0420: connection header, cEMI frame. Describes the cEMI keys at the top level, "connection_header", "data".
class TunnellingRequest : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0420;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

// 0x0421: connection header. Describes "connection_header".
class TunnellingAck : public ServiceFrame {
public:
    static constexpr unsigned short ServiceType = 0x0421;
    using ServiceFrame::ServiceFrame;
    bool checkBody() const override;
    void toProperties(utility::PropertyCollection& target) const override;
};

}  // namespace vormek::frame::ip
