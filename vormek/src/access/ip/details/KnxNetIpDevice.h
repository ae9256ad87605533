// The record of one KNXnet/IP server as the device search or the description reader learnt it:
// where it was reached, its device information, the service families it offers and secures, its
// extended device information and tunnelling slots, and the families of the maker's own
// manufacturer-data block. A plain value; the tunnelling port, the port enumerators and the port
// user interface read it.
#pragma once

#include "access/ip/details/Ipv4Address.h"
#include "access/ip/details/SixByteArray.h"

#include <optional>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

namespace vormek::knx {
class DeviceInformationDIB;
}

namespace vormek::access {

class KnxNetIpDevice
{
public:
    // One entry of a service-family list: family id (2 core, 3 device management, 4 tunnelling,
    // 5 routing, 9 security) and its version.
    class ServiceFamilyVersion
    {
    public:
        ServiceFamilyVersion(unsigned char family, unsigned char version) : _family(family), _version(version) {}

        unsigned char getFamily() const { return _family; }
        unsigned char getVersion() const { return _version; }

        bool operator==(const ServiceFamilyVersion& other) const
        {
            return _family == other._family && _version == other._version;
        }
        bool operator!=(const ServiceFamilyVersion& other) const { return !(*this == other); }

    private:
        unsigned char _family;
        unsigned char _version;
    };

    // One tunnelling slot: its individual address and status (bit 0 free, bit 1 authorised,
    // bit 2 usable).
    class TunnellingSlotInfo
    {
    public:
        TunnellingSlotInfo(unsigned short individualAddress, unsigned short status)
            : _individualAddress(individualAddress), _status(status)
        {}

        unsigned short getIndividualAddress() const { return _individualAddress; }
        unsigned short getStatus() const { return _status; }

        bool operator==(const TunnellingSlotInfo& other) const
        {
            return _individualAddress == other._individualAddress && _status == other._status;
        }

    private:
        unsigned short _individualAddress;
        unsigned short _status;
    };

    using ServiceFamilies = std::vector<ServiceFamilyVersion>;

    KnxNetIpDevice() = default;

    const knx::Ipv4Address& getInterfaceAddress() const { return _interfaceAddress; }
    void setInterfaceAddress(const knx::Ipv4Address& address) { _interfaceAddress = address; }
    const knx::Ipv4Address& getIpAddress() const { return _ipAddress; }
    void setIpAddress(const knx::Ipv4Address& address) { _ipAddress = address; }
    unsigned short getPort() const { return _port; }
    void setPort(unsigned short port) { _port = port; }
    unsigned char getKnxMedium() const { return _knxMedium; }
    void setKnxMedium(unsigned char medium) { _knxMedium = medium; }
    unsigned char getDeviceStatus() const { return _deviceStatus; }
    void setDeviceStatus(unsigned char status) { _deviceStatus = status; }
    unsigned short getIndividualAddress() const { return _individualAddress; }
    void setIndividualAddress(unsigned short address) { _individualAddress = address; }
    unsigned short getProjectInstallationId() const { return _projectInstallationId; }
    void setProjectInstallationId(unsigned short id) { _projectInstallationId = id; }
    const knx::SixByteArray& getSerialNumber() const { return _serialNumber; }
    void setSerialNumber(const knx::SixByteArray& serialNumber) { _serialNumber = serialNumber; }
    const knx::Ipv4Address& getMulticastAddress() const { return _multicastAddress; }
    void setMulticastAddress(const knx::Ipv4Address& address) { _multicastAddress = address; }
    const knx::SixByteArray& getMacAddress() const { return _macAddress; }
    void setMacAddress(const knx::SixByteArray& macAddress) { _macAddress = macAddress; }
    const std::string& getFriendlyName() const { return _friendlyName; }
    void setFriendlyName(const std::string& name) { _friendlyName = name; }

    const ServiceFamilies& getServiceFamilies() const { return _serviceFamilies; }
    void setServiceFamilies(const ServiceFamilies& families) { _serviceFamilies = families; }
    const ServiceFamilies& getManufacturerFamilies1() const { return _manufacturerFamilies1; }
    void setManufacturerFamilies1(const ServiceFamilies& families) { _manufacturerFamilies1 = families; }
    const ServiceFamilies& getSecuredServiceFamilies() const { return _securedServiceFamilies; }
    void setSecuredServiceFamilies(const ServiceFamilies& families) { _securedServiceFamilies = families; }
    const ServiceFamilies& getManufacturerFamilies2() const { return _manufacturerFamilies2; }
    void setManufacturerFamilies2(const ServiceFamilies& families) { _manufacturerFamilies2 = families; }

    const std::optional<unsigned char>& getMediumStatus() const { return _mediumStatus; }
    void setMediumStatus(const std::optional<unsigned char>& status) { _mediumStatus = status; }
    const std::optional<unsigned short>& getMaxLocalApduLength() const { return _maxLocalApduLength; }
    void setMaxLocalApduLength(const std::optional<unsigned short>& length) { _maxLocalApduLength = length; }
    const std::optional<unsigned short>& getTunnellingMaxApduLength() const { return _tunnellingMaxApduLength; }
    void setTunnellingMaxApduLength(const std::optional<unsigned short>& length) { _tunnellingMaxApduLength = length; }
    const std::optional<unsigned short>& getDeviceDescriptorType0() const { return _deviceDescriptorType0; }
    void setDeviceDescriptorType0(const std::optional<unsigned short>& descriptor) { _deviceDescriptorType0 = descriptor; }

    const std::vector<TunnellingSlotInfo>& getTunnellingSlots() const { return _tunnellingSlots; }
    void setTunnellingSlots(const std::vector<TunnellingSlotInfo>& tunnellingSlots) { _tunnellingSlots = tunnellingSlots; }

    // Bit 0 of the device status.
    bool isProgrammingMode() const;

    // Medium, status, addresses, serial number, multicast and MAC address and the friendly name
    // (as UTF-8) from a DEVICE_INFO block.
    void setDeviceInformation(const knx::DeviceInformationDIB& information);

    bool supportsServiceFamily(unsigned char family) const;
    // The version of the first entry of that family; Poco::Exception "KNXnet/IP service family ({})
    // is not supported" (code 0) when the server offers none.
    unsigned char getServiceFamilyVersion(unsigned char family) const;
    bool isServiceFamilySecured(unsigned char family) const;

private:
    knx::Ipv4Address _interfaceAddress;
    knx::Ipv4Address _ipAddress;
    unsigned short _port = 0;
    unsigned char _knxMedium = 0;
    unsigned char _deviceStatus = 0;
    unsigned short _individualAddress = 0;
    unsigned short _projectInstallationId = 0;
    knx::SixByteArray _serialNumber;
    knx::Ipv4Address _multicastAddress;
    knx::SixByteArray _macAddress;
    std::string _friendlyName;
    ServiceFamilies _serviceFamilies;
    ServiceFamilies _manufacturerFamilies1;
    ServiceFamilies _securedServiceFamilies;
    ServiceFamilies _manufacturerFamilies2;
    std::optional<unsigned char> _mediumStatus;
    std::optional<unsigned short> _maxLocalApduLength;
    std::optional<unsigned short> _tunnellingMaxApduLength;
    std::optional<unsigned short> _deviceDescriptorType0;
    std::vector<TunnellingSlotInfo> _tunnellingSlots;
};

// Parses the description blocks that follow the standard ones of a search or description response
// and takes the service families of the maker's manufacturer-data blocks (type 0xFE, manufacturer
// 0x7E5A; sub-blocks of type 1 and 2) into the record. Malformed blocks are reported to the given
// logger as warnings and end the parse of that block or of the rest; nothing is thrown.
void applyManufacturerDibs(KnxNetIpDevice& device, const std::vector<unsigned char>& dibs, Poco::Logger& logger);

}  // namespace vormek::access
