// The device information block (type 1, 54 bytes) of search and description responses: medium,
// status, individual address, project id, serial number, routing multicast address, MAC address
// and friendly name of a KNXnet/IP server.
#pragma once

#include "frame/knxnetip/DIB.h"

#include <string>
#include <vector>

namespace vormek::frame::knxnetip {

class DeviceInformationDIB : public DIB {
public:
    static constexpr std::size_t Size = 54;

    // BufferTooSmallException below 54 bytes.
    DeviceInformationDIB(unsigned char* data, std::size_t length, bool view);

    unsigned char getKnxMedium() const;
    unsigned char getDeviceStatus() const;
    unsigned short getIndividualAddress() const;
    unsigned short getProjectInstallationId() const;
    std::vector<unsigned char> getSerialNumber() const;
    unsigned int getRoutingMulticastAddress() const;
    std::vector<unsigned char> getMacAddress() const;
    // The 30 name bytes, ending before the first zero byte.
    std::string getFriendlyName() const;

    // The DIB's description, then its own name and fields.
    void toProperties(utility::PropertyCollection& properties) const override;
    void init() override;
};

}  // namespace vormek::frame::knxnetip
