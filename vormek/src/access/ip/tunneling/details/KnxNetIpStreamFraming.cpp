#include "access/ip/tunneling/details/KnxNetIpStreamFraming.h"

#include <Poco/Net/NetException.h>

#include <algorithm>

namespace vormek::access {

namespace {

constexpr std::size_t HeaderLength = 6;

bool isPlausibleHeader(const unsigned char* header, const std::vector<unsigned char>& acceptedVersions)
{
    return header[0] == HeaderLength
           && std::find(acceptedVersions.begin(), acceptedVersions.end(), header[1]) != acceptedVersions.end();
}

}  // namespace

bool findKnxNetIpFrame(std::vector<unsigned char>& buffer, const std::vector<unsigned char>& acceptedVersions,
                       std::size_t& offset)
{
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const std::size_t remaining = buffer.size() - i;
        if (remaining < HeaderLength) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(i));
            return false;
        }
        const unsigned char* header = buffer.data() + i;
        if (!isPlausibleHeader(header, acceptedVersions))
            continue;
        const std::size_t totalLength = (static_cast<std::size_t>(header[4]) << 8) | header[5];
        if (totalLength < HeaderLength)
            throw Poco::Net::ConnectionAbortedException("KNXnet/IP stream header with a total length below 6");
        if (remaining >= totalLength) {
            offset = i;
            return true;
        }
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(i));
        return false;
    }
    return false;
}

std::vector<std::vector<unsigned char>> takeKnxNetIpFrames(std::vector<unsigned char>& buffer,
                                                           const std::vector<unsigned char>& acceptedVersions)
{
    std::vector<std::vector<unsigned char>> frames;
    std::size_t offset = 0;
    while (findKnxNetIpFrame(buffer, acceptedVersions, offset)) {
        const std::size_t totalLength = (static_cast<std::size_t>(buffer[offset + 4]) << 8) | buffer[offset + 5];
        const auto begin = buffer.begin() + static_cast<std::ptrdiff_t>(offset);
        const auto end = begin + static_cast<std::ptrdiff_t>(totalLength);
        frames.emplace_back(begin, end);
        buffer.erase(buffer.begin(), end);
    }
    return frames;
}

}  // namespace vormek::access
