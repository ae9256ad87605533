/*
 * Maps the fixed 54-byte device information layout onto byte offsets: medium at 2, status at 3,
 * individual address at 4–5, project id at 6–7, serial number at 8–13, multicast address at 14–17,
 * MAC at 18–23 and friendly name at 24–53. Construction checks the full size once, so every
 * accessor reads within the buffer. init stamps the length and type, so a block built from scratch
 * reads as type 1 with its whole size.
 */
#include "frame/knxnetip/DeviceInformationDIB.h"

#include "frame/knxnetip/Constants.h"
#include "utility/PropertyCollection.h"

namespace vormek::frame::knxnetip {

DeviceInformationDIB::DeviceInformationDIB(unsigned char* data, std::size_t length, bool view)
    : DIB(data, length, view) {
    // Runs after DIB's 2-byte check, so a 10-byte buffer passes the base check and fails here.
    requireSize(Size);
}

unsigned char DeviceInformationDIB::getKnxMedium() const {
    return getByte(2);
}

unsigned char DeviceInformationDIB::getDeviceStatus() const {
    return getByte(3);
}

unsigned short DeviceInformationDIB::getIndividualAddress() const {
    return getUInt16(4);
}

unsigned short DeviceInformationDIB::getProjectInstallationId() const {
    return getUInt16(6);
}

std::vector<unsigned char> DeviceInformationDIB::getSerialNumber() const {
    return getBytes(8, 6);
}

unsigned int DeviceInformationDIB::getRoutingMulticastAddress() const {
    // Read most significant byte first, the same way as the HPAI's IPv4 address.
    return getUInt32(14);
}

std::vector<unsigned char> DeviceInformationDIB::getMacAddress() const {
    return getBytes(18, 6);
}

std::string DeviceInformationDIB::getFriendlyName() const {
    // The last field: it starts at 24 and takes 30 bytes, ending exactly at Size.
    return getString(24, 30);
}

void DeviceInformationDIB::init() {
    DIB::init();
    // Overwrites the 2 that DIB::init wrote, so the length byte matches the 54 bytes and
    // getBlockRange covers the whole block.
    setByte(0, static_cast<unsigned char>(Size));
    setByte(1, DeviceInfo);
}

void DeviceInformationDIB::toProperties(utility::PropertyCollection& properties) const {
    // The base call adds description_data, the raw bytes 2..53, before the decoded fields below.
    DIB::toProperties(properties);
    describeName(properties, ProtocolName, "DeviceInformationDIB");
    describeField(properties, "medium", [this] { return getKnxMedium(); });
    describeField(properties, "device_status", [this] { return getDeviceStatus(); });
    describeField(properties, "individual_address", [this] { return getIndividualAddress(); });
    describeField(properties, "project_installation_id", [this] { return getProjectInstallationId(); });
    describeField(properties, "serial_number", [this] { return getSerialNumber(); });
    describeField(properties, "routing_multicast_address", [this] { return getRoutingMulticastAddress(); });
    describeField(properties, "mac", [this] { return getMacAddress(); });
    describeField(properties, "device_friendly_name", [this] { return getFriendlyName(); });
}

}  // namespace vormek::frame::knxnetip
