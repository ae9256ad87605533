/*
 * Holds what is known about one KNXnet/IP server and answers service-family queries by a linear
 * search that stops at the first entry of the family. It also walks the extra description blocks
 * of a response, each starting with its length and type. From the maker's manufacturer-data blocks
 * it collects version entries into the record's two manufacturer family lists.
 */
#include "access/ip/details/KnxNetIpDevice.h"

#include "access/ip/details/ByteOrder.h"
#include "knx/DeviceInformationDIB.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>

namespace vormek::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.KnxNetIpDevice");
    return instance;
}

const KnxNetIpDevice::ServiceFamilyVersion* findFamily(const KnxNetIpDevice::ServiceFamilies& families,
                                                       unsigned char family)
{
    const auto found = std::find_if(families.begin(), families.end(),
                                    [family](const auto& entry) { return entry.getFamily() == family; });
    // Points into the given list, so the pointer is only good while that list stays unchanged.
    return found == families.end() ? nullptr : &*found;
}

}  // namespace

bool KnxNetIpDevice::isProgrammingMode() const
{
    return isBit0Set(_deviceStatus);
}

void KnxNetIpDevice::setDeviceInformation(const knx::DeviceInformationDIB& information)
{
    _knxMedium = information.getMedium();
    _deviceStatus = information.getDeviceStatus();
    _individualAddress = information.getIndividualAddress();
    _projectInstallationId = information.getProjectInstallationId();
    _serialNumber = information.getSerialNumber();
    _multicastAddress = information.getMulticastAddress();
    _macAddress = information.getMacAddress();
    _friendlyName = information.getFriendlyName();
}

bool KnxNetIpDevice::supportsServiceFamily(unsigned char family) const
{
    return findFamily(_serviceFamilies, family) != nullptr;
}

unsigned char KnxNetIpDevice::getServiceFamilyVersion(unsigned char family) const
{
    if (const ServiceFamilyVersion* entry = findFamily(_serviceFamilies, family))
        return entry->getVersion();
    // The exception carries code 0; callers can ask supportsServiceFamily first to avoid it.
    const std::string text = fmt::format("KNXnet/IP service family ({}) is not supported", family);
    if (logger().information())
        logger().information(text);
    throw Poco::Exception(text);
}

bool KnxNetIpDevice::isServiceFamilySecured(unsigned char family) const
{
    return findFamily(_securedServiceFamilies, family) != nullptr;
}

namespace {

constexpr unsigned char ManufacturerDataType = 0xFE;
constexpr unsigned short MakerManufacturerCode = 0x7E5A;
constexpr std::size_t FirstSubBlockOffset = 4;

void warn(Poco::Logger& logger, const char* text)
{
    if (logger.warning())
        logger.warning(text);
}

// Walks the sub-blocks of one of the maker's manufacturer-data blocks.
void applyMakerDib(KnxNetIpDevice& device, const unsigned char* dib, std::size_t length,
                   KnxNetIpDevice::ServiceFamilies& type1, KnxNetIpDevice::ServiceFamilies& type2, Poco::Logger& logger)
{
    // Sub-blocks start after the block's length, type and two-byte manufacturer code; each is laid
    // out as type, length, data.
    for (std::size_t position = FirstSubBlockOffset; position < length;) {
        const std::size_t left = length - position;
        // Either malformed case ends only this block; applyManufacturerDibs goes on with the next
        // one.
        if (left < 2) {
            warn(logger, "Invalid Brannholt DIP (Min Length). Ignore it.");
            return;
        }
        const unsigned char type = dib[position];
        const std::size_t subLength = dib[position + 1];
        // A sub-block shorter than its own two header bytes cannot advance the walk.
        if (subLength > left || subLength < 2) {
            warn(logger, "Invalid Brannholt DIP (Structure Length). Ignore it.");
            return;
        }
        // Only four-byte sub-blocks of type 1 or 2 are taken, with byte 2 as family and byte 3 as
        // version; others are stepped over by their length. Example: 01 04 02 01 adds family 2,
        // version 1 to the type-1 list.
        if (subLength == 4 && (type == 1 || type == 2)) {
            const KnxNetIpDevice::ServiceFamilyVersion entry(dib[position + 2], dib[position + 3]);
            if (type == 1) {
                type1.push_back(entry);
                // The record's list is replaced after each entry, so entries taken before a later
                // malformed sub-block stay. A type with no entries leaves the record's list as it
                // was.
                device.setManufacturerFamilies1(type1);
            } else {
                type2.push_back(entry);
                device.setManufacturerFamilies2(type2);
            }
        }
        position += subLength;
    }
}

}  // namespace

void applyManufacturerDibs(KnxNetIpDevice& device, const std::vector<unsigned char>& dibs, Poco::Logger& logger)
{
    // Shared by every maker block of this call, so the entries of several maker blocks add up in
    // one list.
    KnxNetIpDevice::ServiceFamilies type1;
    KnxNetIpDevice::ServiceFamilies type2;
    for (std::size_t position = 0; position < dibs.size();) {
        const std::size_t left = dibs.size() - position;
        const std::size_t length = dibs[position];
        // A length below 2 could not advance the walk, and 0 would loop forever. A length past the
        // end cannot be read. Either case ends the parse of all remaining blocks.
        if (length < 2 || length > left) {
            warn(logger, "Invalid additional DIP (Structure Length). Ignore it.");
            return;
        }
        const unsigned char* dib = dibs.data() + position;
        // The code is read big-endian from bytes 2 and 3. A four-byte block has no room for a
        // sub-block and is skipped.
        const bool makerDib = length >= 5 && dib[1] == ManufacturerDataType
            && ((static_cast<unsigned short>(dib[2]) << 8) | dib[3]) == MakerManufacturerCode;
        if (makerDib)
            applyMakerDib(device, dib, length, type1, type2, logger);
        position += length;
    }
}

}  // namespace vormek::access
