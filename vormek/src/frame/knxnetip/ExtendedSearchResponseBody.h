// The body of a SEARCH_RESPONSE_EXTENDED: the server's control endpoint HPAI, then description
// blocks in any order. The blocks found are owning copies that outlive the body.
#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/knxnetip/DIB.h"
#include "frame/knxnetip/DeviceInformationDIB.h"
#include "frame/knxnetip/ExtendedDeviceInformationDIB.h"
#include "frame/knxnetip/SupportedServicesDIB.h"
#include "frame/knxnetip/TunnellingInformationDIB.h"

#include <optional>
#include <vector>

namespace vormek::frame::knxnetip {

class ExtendedSearchResponseBody : public AbstractProtocolFrame {
public:
    ExtendedSearchResponseBody(unsigned char* data, std::size_t length, bool view);
    // A view of a view (for example a frame's getBody), a copy of an owning buffer.
    explicit ExtendedSearchResponseBody(const Buffer& body);

    // Every block after the HPAI, in wire order, as owning copies. BufferTooSmallException when
    // the HPAI's length byte is below 8 or a block's below 2; OutOfBoundsException when a
    // structure runs past the body.
    std::vector<DIB> getDibs() const;
    // The first block of that type, or nothing; fails as getDibs.
    std::optional<DIB> findDib(unsigned char descriptionType) const;

    // The typed blocks; BufferTooSmallException when the found block is shorter than its type.
    std::optional<DeviceInformationDIB> findDeviceInformationDib() const;
    std::optional<SupportedServicesDIB> findSupportedServicesDib() const;
    std::optional<SecureServicesDIB> findSecureServicesDib() const;
    std::optional<TunnellingInformationDIB> findTunnellingInformationDib() const;
    std::optional<ExtendedDeviceInformationDIB> findExtendedDeviceInformationDib() const;

private:
    template <class Block>
    std::optional<Block> findAs(unsigned char descriptionType) const;
};

}  // namespace vormek::frame::knxnetip
