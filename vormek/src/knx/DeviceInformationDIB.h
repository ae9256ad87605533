// The KNXnet/IP device information block (DEVICE_INFO DIB, 54 bytes) of a search response: medium,
// status, individual address, project installation id, serial number, routing multicast address,
// MAC address and friendly name. Always read as 54 bytes, whatever its length byte says.
#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/IpAddressFormatter.h"
#include "knx/MacAddressFormatter.h"
#include "knx/SerialNumberFormatter.h"
#include "knx/StringFormatter.h"
#include "knx/WordFormatter.h"

#include <string>

namespace vormek::knx {

class DeviceInformationDIB : public Formatter
{
public:
    static constexpr unsigned char StructureLength = 54;
    static constexpr unsigned char DescriptionType = 0x01;
    static constexpr unsigned int FriendlyNameLength = 30;

    DeviceInformationDIB();

    // Structure length 54, description type 0x01; the other fields stay.
    void setDefaults() override;

    unsigned char getStructureLength() const { return _structureLength.getValue(); }
    unsigned char getDescriptionType() const { return _descriptionType.getValue(); }
    unsigned char getMedium() const { return _medium.getValue(); }
    void setMedium(unsigned char medium) { _medium.setValue(medium); }
    unsigned char getDeviceStatus() const { return _deviceStatus.getValue(); }
    void setDeviceStatus(unsigned char status) { _deviceStatus.setValue(status); }
    unsigned short getIndividualAddress() const { return _individualAddress.getValue(); }
    void setIndividualAddress(unsigned short address) { _individualAddress.setValue(address); }
    unsigned short getProjectInstallationId() const { return _projectInstallationId.getValue(); }
    void setProjectInstallationId(unsigned short id) { _projectInstallationId.setValue(id); }
    const SixByteArray& getSerialNumber() const { return _serialNumber.getValue(); }
    void setSerialNumber(const SixByteArray& serialNumber) { _serialNumber.setValue(serialNumber); }
    const Ipv4Address& getMulticastAddress() const { return _multicastAddress.getValue(); }
    void setMulticastAddress(const Ipv4Address& address) { _multicastAddress.setValue(address); }
    const SixByteArray& getMacAddress() const { return _macAddress.getValue(); }
    void setMacAddress(const SixByteArray& macAddress) { _macAddress.setValue(macAddress); }

    // The name converted from Latin-1 to UTF-8.
    std::string getFriendlyName() const;
    // The raw Latin-1 bytes of the name, as on the wire.
    const std::string& getFriendlyNameBytes() const { return _friendlyName.getValue(); }
    void setFriendlyNameBytes(const std::string& latin1) { _friendlyName.setValue(latin1); }

private:
    ByteFormatter _structureLength;
    ByteFormatter _descriptionType;
    ByteFormatter _medium;
    ByteFormatter _deviceStatus;
    WordFormatter _individualAddress;
    WordFormatter _projectInstallationId;
    SerialNumberFormatter _serialNumber;
    IpAddressFormatter _multicastAddress;
    MacAddressFormatter _macAddress;
    StringFormatter<FriendlyNameLength> _friendlyName;
};

}  // namespace vormek::knx
