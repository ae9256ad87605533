// Datagrams from the network into the device search's response handling: decoding, the device
// record and the maker's manufacturer-data blocks.
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"

#include <Poco/Logger.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        Poco::Logger::root().setLevel(Poco::Message::PRIO_FATAL);
        return true;
    }();
    (void)quiet;
    const std::vector<unsigned char> datagram(data, data + size);
    const auto device = vormek::access::KnxNetIpDeviceEnumerator::readSearchResponse(
        datagram, vormek::knx::Ipv4Address("10.0.0.1"));
    if (device)
        device->supportsServiceFamily(5);
    return 0;
}
