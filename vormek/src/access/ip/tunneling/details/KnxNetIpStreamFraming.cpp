#include "access/ip/tunneling/details/KnxNetIpStreamFraming.h"

#include "knx/cemi/LengthCheck.h"

#include <fmt/format.h>

#include <algorithm>

namespace vormek::access {

namespace {

constexpr std::size_t HeaderLength = 6;
constexpr std::size_t ConnectionHeaderLength = 4;
constexpr std::size_t CemiStart = HeaderLength + ConnectionHeaderLength;

// A tunnelling feature frame up to its value: headers, feature id and return code (or reserved byte).
constexpr std::size_t FeatureFrameHeader = HeaderLength + ConnectionHeaderLength + 2;
constexpr std::size_t LongestFeatureValue = 2;

constexpr unsigned short DeviceConfigurationRequest = 0x0310;
constexpr unsigned short TunnelingRequest = 0x0420;

// The total lengths that a frame of a service type can have on a tunnelling or device management
// connection; a frame of a type the connection does not know lies between a bare header and the
// longest frame.
struct LengthRange
{
    unsigned short serviceType;
    std::size_t shortest;
    std::size_t longest;
};

constexpr LengthRange LengthRanges[] = {
    // CONNECT_RESPONSE: channel and status alone (a refusal) up to the data endpoint and a
    // tunnelling CRD (4 bytes; a device management CRD has 2).
    {0x0206, 8, 20},
    // CONNECTIONSTATE_RESPONSE and DISCONNECT_RESPONSE: channel and status.
    {0x0208, 8, 8},
    {0x020A, 8, 8},
    // DISCONNECT_REQUEST: channel, reserved byte, control endpoint.
    {0x0209, 16, 16},
    // The data requests: connection header, then at least message code and info length.
    {DeviceConfigurationRequest, CemiStart + 2, LongestStreamFrame},
    {TunnelingRequest, CemiStart + 2, LongestStreamFrame},
    // The data acknowledges: connection header alone.
    {0x0311, 10, 10},
    {0x0421, 10, 10},
    // TUNNELLING_FEATURE_RESPONSE and TUNNELLING_FEATURE_INFO: up to the feature's value, and the
    // value; the longest value of a tunnelling feature has 2 bytes (manufacturer code, individual
    // address, maximal APDU length, ...), a refused one none.
    {0x0423, FeatureFrameHeader, FeatureFrameHeader + LongestFeatureValue},
    {0x0425, FeatureFrameHeader, FeatureFrameHeader + LongestFeatureValue},
};

LengthRange lengthRange(unsigned short serviceType)
{
    for (const LengthRange& range : LengthRanges)
        if (range.serviceType == serviceType)
            return range;
    return {serviceType, HeaderLength, LongestStreamFrame};
}

// What is wrong with the frame that begins at `bytes`, of which `available` have come; empty while
// nothing is. `total` is its total length once its header has come, else 0.
std::string checkFrameStart(const unsigned char* bytes, std::size_t available,
                            const std::vector<unsigned char>& acceptedVersions, std::size_t& total)
{
    total = 0;
    if (bytes[0] != HeaderLength)
        return fmt::format("header length {} instead of 6", bytes[0]);
    if (available < 2)
        return {};
    if (std::find(acceptedVersions.begin(), acceptedVersions.end(), bytes[1]) == acceptedVersions.end())
        return fmt::format("protocol version 0x{:02X} not accepted", bytes[1]);
    if (available < HeaderLength)
        return {};
    const auto serviceType = static_cast<unsigned short>(bytes[2] << 8 | bytes[3]);
    const std::size_t length = static_cast<std::size_t>(bytes[4]) << 8 | bytes[5];
    const LengthRange range = lengthRange(serviceType);
    if (length < range.shortest || length > range.longest)
        return fmt::format("service type 0x{:04X} with a total length of {} bytes ({} to {} possible)", serviceType,
                           length, range.shortest, range.longest);
    total = length;
    // A data request whose L_Data tells its own length must end there.
    if ((serviceType == TunnelingRequest || serviceType == DeviceConfigurationRequest) && available > CemiStart
        && bytes[HeaderLength] == ConnectionHeaderLength) {
        const std::size_t own = std::min(available, length) - CemiStart;
        if (const auto cemiLength = knx::cemi::statedLDataLength(bytes + CemiStart, own);
            cemiLength && CemiStart + *cemiLength != length)
            return fmt::format("service type 0x{:04X} with a total length of {} bytes around an L_Data of {}",
                               serviceType, length, *cemiLength);
    }
    return {};
}

}  // namespace

StreamFrames takeKnxNetIpFrames(std::vector<unsigned char>& buffer, const std::vector<unsigned char>& acceptedVersions)
{
    StreamFrames taken;
    std::size_t start = 0;
    while (start < buffer.size()) {
        std::size_t total = 0;
        taken.corruption = checkFrameStart(buffer.data() + start, buffer.size() - start, acceptedVersions, total);
        if (!taken.corruption.empty() || total == 0 || buffer.size() - start < total)
            break;
        const auto begin = buffer.begin() + static_cast<std::ptrdiff_t>(start);
        taken.frames.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(total));
        start += total;
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(start));
    return taken;
}

}  // namespace vormek::access
