/*
 * Builds one encoded request of each kind through the KNXnet/IP frame classes and pairs it with
 * hand-written expected hex, so formatter tests can compare the two. setLocal or connectRequest
 * fill in the endpoints, and channelRequest builds the channel-based requests. Tunnelling and
 * device-configuration frames go through the shared setupDataRequestBody and setupDataAckBody
 * helpers. Each builder then encodes through encoded. Most expected strings are a header prefix,
 * LocalHpai once per endpoint, and the body text, so changing LocalAddress or LocalPort also
 * requires changing LocalHpai.
 */
#include "KnxNetIpRequests.h"

#include "knx/KnxNetIpFrames.h"

namespace talvo::test::knxnetip {

namespace {

using namespace vormek::knx;

constexpr const char* LocalAddress = "192.168.1.10";
constexpr unsigned short LocalPort = 0xD431;
// The endpoint above as it must appear on the wire.
const std::string LocalHpai = "0801c0a8010ad431";
// L_Data.req group value write 1 to 1/2/1, and M_PropRead.req of PID_MAX_APDULENGTH.
const std::vector<unsigned char> LDataReq = {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x01, 0x01, 0x00, 0x81};
const std::vector<unsigned char> MPropReadReq = {0xFC, 0x00, 0x00, 0x01, 0x38, 0x10, 0x01};

// Sets only address and port, leaving the host protocol code at the frame's default; the TCP case
// goes through connectRequest instead so it can set that code.
void setLocal(Hpai& endpoint)
{
    endpoint.setIpAddress(LocalAddress);
    endpoint.setPort(LocalPort);
}

// Encodes into a fresh empty vector, so the result holds only this frame's bytes.
template <typename Frame>
std::vector<unsigned char> encoded(Frame& frame)
{
    std::vector<unsigned char> bytes;
    frame.encode(bytes);
    return bytes;
}

template <typename Frame>
std::vector<unsigned char> connectRequest(unsigned char hostProtocol, const std::string& address, unsigned short port)
{
    Frame frame;
    // Control and data endpoints get identical values, which is why the expected strings repeat
    // the same HPAI twice.
    for (Hpai* endpoint : {&frame.getBody().getControlEndpoint(), &frame.getBody().getDataEndpoint()}) {
        endpoint->setHostProtocolCode(hostProtocol);
        endpoint->setIpAddress(address);
        endpoint->setPort(port);
    }
    return encoded(frame);
}

template <typename Frame>
std::vector<unsigned char> channelRequest(unsigned char channelId)
{
    Frame frame;
    // setDefaults runs first, so the protocol version written next wins over any value setDefaults
    // may write.
    frame.setDefaults();
    frame.getHeader().setProtocolVersion(0x10);
    frame.getBody().setChannelId(channelId);
    setLocal(frame.getBody().getControlEndpoint());
    return encoded(frame);
}

template <typename Frame>
std::vector<unsigned char> dataRequest(const std::vector<unsigned char>& cemi, unsigned char channelId,
                                       unsigned char sequenceCounter)
{
    Frame frame;
    // The channel id and sequence counter go into a four-byte connection header that the expected
    // strings place between the frame header and the cEMI bytes.
    setupDataRequestBody(frame.getBody(), cemi, channelId, sequenceCounter);
    return encoded(frame);
}

template <typename Frame>
std::vector<unsigned char> dataAck(unsigned char channelId, unsigned char sequenceCounter)
{
    Frame frame;
    setupDataAckBody(frame.getBody(), channelId, sequenceCounter);
    return encoded(frame);
}

}  // namespace

std::vector<EncodedRequest> encodedRequests()
{
    std::vector<EncodedRequest> requests;

    SearchRequestFrame search;
    setLocal(search.getBody().getHpai());
    // The search request's expected text is one fixed prefix followed by a single HPAI.
    requests.push_back({"search", encoded(search), "06100201000e" + LocalHpai});

    // Built in an immediately invoked lambda because the frame needs both endpoints and the CRI
    // layer set before it is encoded.
    requests.push_back({"tunnel connect",
                        [] {
                            TunnelingConnectRequestFrame frame;
                            setLocal(frame.getBody().getControlEndpoint());
                            setLocal(frame.getBody().getDataEndpoint());
                            frame.getBody().getCri().setLayer(TunnelingCRI::LinkLayer);
                            return encoded(frame);
                        }(),
                        "06100205001a" + LocalHpai + LocalHpai + "04040200"});

    // Besides the layer, this CRI carries an individual address, so its expected CRI text is two
    // bytes longer than the plain tunnel connect's.
    requests.push_back({"extended tunnel connect",
                        [] {
                            ExtendedTunnelingConnectRequestFrame frame;
                            setLocal(frame.getBody().getControlEndpoint());
                            setLocal(frame.getBody().getDataEndpoint());
                            frame.getBody().getCri().setLayer(TunnelingCRI::BusmonitorLayer);
                            frame.getBody().getCri().setIndividualAddress(0x1105);
                            return encoded(frame);
                        }(),
                        "06100205001c" + LocalHpai + LocalHpai + "060480001105"});

    requests.push_back({"management connect",
                        connectRequest<ManagementConnectRequestFrame>(Hpai::Udp, LocalAddress, LocalPort),
                        "061002050018" + LocalHpai + LocalHpai + "0203"});

    // Uses the TCP host protocol with an all-zero address and port and sets overTcp; the expected
    // hex is written as adjacent literals that the compiler joins into one string.
    requests.push_back({"management connect over TCP",
                        connectRequest<ManagementConnectRequestFrame>(Hpai::Tcp, "0.0.0.0", 0),
                        "061002050018" "0802000000000000" "0802000000000000" "0203", true});

    requests.push_back({"connection state", channelRequest<ConnectionStateRequestFrame>(0x07),
                        "0610020700100700" + LocalHpai});

    requests.push_back({"disconnect", channelRequest<DisconnectRequestFrame>(0x07), "0610020900100700" + LocalHpai});

    // Carries no HPAI, unlike the other channel frames, so it is built by hand instead of through
    // channelRequest.
    requests.push_back({"disconnect response",
                        [] {
                            DisconnectResponseFrame frame;
                            frame.setDefaults();
                            frame.getBody().setChannelId(0x07);
                            frame.getBody().setStatus(0x00);
                            return encoded(frame);
                        }(),
                        "0610020a00080700"});

    requests.push_back({"tunnelling request", dataRequest<TunnelingRequestFrame>(LDataReq, 0x01, 0x02),
                        "061004200015" "04010200" "1100bce000000a01010081"});

    // Counter 0xFF appears as ff in the expected connection header, so the counter must be written
    // as one byte unchanged.
    requests.push_back({"device configuration request",
                        dataRequest<DeviceConfigurationRequestFrame>(MPropReadReq, 0x02, 0xFF),
                        "061003100011" "0402ff00" "fc000001381001"});

    requests.push_back({"tunnelling ack", dataAck<TunnelingAckFrame>(0x01, 0x02), "06100421000a04010200"});

    requests.push_back({"device configuration ack", dataAck<DeviceConfigurationAckFrame>(0x02, 0xFF),
                        "06100311000a0402ff00"});
    return requests;
}

}  // namespace talvo::test::knxnetip
