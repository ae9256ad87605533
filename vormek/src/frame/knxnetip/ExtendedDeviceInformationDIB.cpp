/*
 * Decodes the 8-byte extended device information block: medium status at byte 2, then two 16-bit
 * fields at 4 and 6. No accessor reads byte 3; it appears only in the base description_data.
 */
#include "frame/knxnetip/ExtendedDeviceInformationDIB.h"

#include "frame/knxnetip/Constants.h"
#include "utility/PropertyCollection.h"

namespace vormek::frame::knxnetip {

ExtendedDeviceInformationDIB::ExtendedDeviceInformationDIB(unsigned char* data, std::size_t length, bool view)
    : DIB(data, length, view) {
    // After DIB's 2-byte check, the whole 8 bytes are required, which covers the last field at
    // 6..7.
    requireSize(Size);
}

unsigned char ExtendedDeviceInformationDIB::getMediumStatus() const {
    return getByte(2);
}

unsigned short ExtendedDeviceInformationDIB::getMaximalLocalApduLength() const {
    return getUInt16(4);
}

unsigned short ExtendedDeviceInformationDIB::getDeviceDescriptorType0() const {
    return getUInt16(6);
}

void ExtendedDeviceInformationDIB::init() {
    DIB::init();
    // Replaces the length 2 written by DIB::init with 8, then sets type 8.
    setByte(0, static_cast<unsigned char>(Size));
    setByte(1, ExtendedDeviceInfo);
}

void ExtendedDeviceInformationDIB::toProperties(utility::PropertyCollection& properties) const {
    DIB::toProperties(properties);
    describeName(properties, ProtocolName, "ExtendedDeviceInformationDIB");
    describeField(properties, "medium_status", [this] { return getMediumStatus(); });
    describeField(properties, "maximal_local_apdu_length", [this] { return getMaximalLocalApduLength(); });
    describeField(properties, "device_descriptor_type0", [this] { return getDeviceDescriptorType0(); });
}

}  // namespace vormek::frame::knxnetip
