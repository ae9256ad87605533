// Numbers shared by the KNXnet/IP frame classes: the family's protocol name in descriptions, the
// service types that the body factory knows, and the description block type codes.
#pragma once

#include <string>

namespace vormek::frame::knxnetip {

// "frame.protocol" of every KNXnet/IP wire frame.
inline const std::string ProtocolName = "knxnetip";

enum ServiceType : unsigned short {
    SearchRequest = 0x0201,
    SearchResponse = 0x0202,
    DescriptionRequest = 0x0203,
    DescriptionResponse = 0x0204,
    ConnectRequest = 0x0205,
    SearchRequestExtended = 0x020B,
    SearchResponseExtended = 0x020C,
    TunnelingFeatureGet = 0x0422,
    TunnelingFeatureResponse = 0x0423,
    TunnelingFeatureSet = 0x0424,
    TunnelingFeatureInfo = 0x0425,
    SecureWrapper = 0x0950,
    SessionRequest = 0x0951,
    SessionResponse = 0x0952,
    SessionAuthenticate = 0x0953,
    SessionStatus = 0x0954,
    TimerNotify = 0x0955,
};

enum DescriptionType : unsigned char {
    DeviceInfo = 1,
    SupportedServiceFamilies = 2,
    IpConfig = 3,
    SecuredServiceFamilies = 6,
    TunnellingInfo = 7,
    ExtendedDeviceInfo = 8,
};

// Host protocol code of an HPAI for UDP over IPv4.
constexpr unsigned char HostProtocolIpv4Udp = 1;
// SRP type that lists the requested description types.
constexpr unsigned char SrpRequestDibs = 4;

}  // namespace vormek::frame::knxnetip
