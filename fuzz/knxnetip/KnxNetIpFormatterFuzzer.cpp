// Feeds arbitrary datagrams to every KNXnet/IP frame the connectors and the search read, as they
// read them: decode, test validity, and for an accepted frame take its blocks apart the way the
// connectors and the device search do. An accepted frame must encode back to a frame of the same
// length that is accepted again.
#include "access/ip/details/KnxNetIpDevice.h"
#include "knx/KnxNetIpFrames.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace vormek::knx;

namespace {

Poco::Logger& quietLogger()
{
    static Poco::Logger& logger = [] () -> Poco::Logger& {
        Poco::Logger& instance = Poco::Logger::get("fuzz.knxnetip");
        instance.setLevel("none");
        return instance;
    }();
    return logger;
}

bool accepted(AbstractFormatter& formatter, const std::vector<unsigned char>& bytes)
{
    try {
        formatter.decode(bytes);
    } catch (const Poco::Exception&) {
        return false;
    }
    return formatter.isValid();
}

// An accepted frame encodes to as many bytes as it was read from, and is accepted again.
void checkRoundTrip(KnxNetIpFrame& frame, KnxNetIpFrame& again, std::size_t size)
{
    std::vector<unsigned char> encoded;
    frame.encode(encoded);
    if (encoded.size() != size || !accepted(again, encoded))
        __builtin_trap();
}

template <typename Frame>
void probe(const std::vector<unsigned char>& bytes, Frame& frame)
{
    if (!accepted(frame, bytes))
        return;
    Frame again;
    checkRoundTrip(frame, again, bytes.size());
}

void probeSearchResponse(const std::vector<unsigned char>& bytes)
{
    SearchResponseFrame frame;
    if (!accepted(frame, bytes))
        return;
    vormek::access::KnxNetIpDevice device;
    device.setIpAddress(frame.getBody().getControlEndpoint().getIpAddress());
    device.setDeviceInformation(frame.getBody().getDeviceInformation());
    device.setServiceFamilies(frame.getBody().getSupportedServices().getServiceFamilies());
    vormek::access::applyManufacturerDibs(device, frame.getBody().getDibData(), quietLogger());
    SearchResponseFrame again;
    checkRoundTrip(frame, again, bytes.size());
}

void probeConnectResponse(const std::vector<unsigned char>& bytes)
{
    GenericPositiveConnectResponseFrame positive;
    if (accepted(positive, bytes)) {
        TunnelingCRD crd;
        accepted(crd, positive.getBody().getCrd());
        GenericPositiveConnectResponseFrame again;
        checkRoundTrip(positive, again, bytes.size());
    }
    NegativeConnectResponseFrame negative;
    probe(bytes, negative);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<unsigned char> bytes(data, data + size);

    KnxNetIpHeader header;
    accepted(header, bytes);

    probeSearchResponse(bytes);
    probeConnectResponse(bytes);

    ConnectionStateResponseFrame connectionState;
    probe(bytes, connectionState);
    DisconnectResponseFrame disconnectResponse;
    probe(bytes, disconnectResponse);
    DisconnectRequestFrame disconnectRequest;
    probe(bytes, disconnectRequest);
    TunnelingRequestFrame tunnelingRequest;
    probe(bytes, tunnelingRequest);
    DeviceConfigurationRequestFrame configurationRequest;
    probe(bytes, configurationRequest);
    GenericDataAckFrame ack;
    probe(bytes, ack);

    if (size >= 10) {
        GenericDataAckFrameValidator validator(data[7], data[8]);
        accepted(validator, bytes);
    }

    SupportedServicesDIB services;
    accepted(services, bytes);
    DeviceInformationDIB information;
    if (accepted(information, bytes))
        information.getFriendlyName();
    return 0;
}
