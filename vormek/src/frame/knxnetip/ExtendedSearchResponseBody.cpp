/*
 * Walks the body of an extended search response one structure at a time. The HPAI's length byte
 * gives the first block's offset, and each block's length byte gives the step to the next. Every
 * lookup repeats the full walk, copies every block and picks the first match by type code. The
 * typed finders then copy that match again into the block class, whose constructor checks its
 * size.
 */
#include "frame/knxnetip/ExtendedSearchResponseBody.h"

#include "frame/knxnetip/Constants.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/Structure.h"

namespace vormek::frame::knxnetip {

ExtendedSearchResponseBody::ExtendedSearchResponseBody(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {}

ExtendedSearchResponseBody::ExtendedSearchResponseBody(const Buffer& body) : AbstractProtocolFrame(body) {}

std::vector<DIB> ExtendedSearchResponseBody::getDibs() const {
    std::vector<DIB> dibs;
    // Blocks begin after the HPAI. Example: an 8-byte HPAI, a 54-byte block and an 8-byte block in
    // a 70-byte body; the walk reads offsets 8 and 62 and stops at 70.
    std::size_t offset = viewAs<Hpai>(structureAt(*this, 0)).getSize();
    while (offset < getSize()) {
        // Every block holds at least 2 bytes, so the walk always ends.
        dibs.push_back(copyAs<DIB>(structureAt(*this, offset)));
        // The copy's size follows the block's length byte, so it is also the step to the next
        // block.
        offset += dibs.back().getSize();
    }
    return dibs;
}

std::optional<DIB> ExtendedSearchResponseBody::findDib(unsigned char descriptionType) const {
    for (const DIB& dib : getDibs()) {
        // Later blocks of the same type are never reached; only the first in wire order is
        // returned.
        if (dib.getDescriptionTypeCode() == descriptionType)
            return dib;
    }
    return std::nullopt;
}

template <class Block>
std::optional<Block> ExtendedSearchResponseBody::findAs(unsigned char descriptionType) const {
    const std::optional<DIB> dib = findDib(descriptionType);
    if (!dib)
        return std::nullopt;
    // A second copy into the typed class; its constructor throws BufferTooSmallException when the
    // found block is shorter than that type's size.
    return copyAs<Block>(*dib);
}

std::optional<DeviceInformationDIB> ExtendedSearchResponseBody::findDeviceInformationDib() const {
    return findAs<DeviceInformationDIB>(DeviceInfo);
}

std::optional<SupportedServicesDIB> ExtendedSearchResponseBody::findSupportedServicesDib() const {
    return findAs<SupportedServicesDIB>(SupportedServiceFamilies);
}

std::optional<SecureServicesDIB> ExtendedSearchResponseBody::findSecureServicesDib() const {
    return findAs<SecureServicesDIB>(SecuredServiceFamilies);
}

std::optional<TunnellingInformationDIB> ExtendedSearchResponseBody::findTunnellingInformationDib() const {
    return findAs<TunnellingInformationDIB>(TunnellingInfo);
}

std::optional<ExtendedDeviceInformationDIB> ExtendedSearchResponseBody::findExtendedDeviceInformationDib() const {
    return findAs<ExtendedDeviceInformationDIB>(ExtendedDeviceInfo);
}

}  // namespace vormek::frame::knxnetip
