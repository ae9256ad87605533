// The tunnelling port's property table and how a server's self-description becomes port
// properties (shared with the tunnelling port enumerator, which fills port descriptions with it).
#include "access/ip/tunneling/TunnelingPort.h"

#include "access/core/PortKeys.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "connector/ConnectorKeys.h"
#include "knx/AddressText.h"
#include "utility/PropertyAttributes.h"

#include <algorithm>

namespace vormek::access {

namespace {

// Service family ids that the server's description is queried with, through supportsServiceFamily,
// getServiceFamilyVersion and isServiceFamilySecured in applyDeviceDescription.
constexpr unsigned char CoreFamily = 2;
constexpr unsigned char DeviceManagementFamily = 3;
constexpr unsigned char TunnellingFamily = 4;
constexpr unsigned char RoutingFamily = 5;
constexpr unsigned char SecurityFamily = 9;

// Bits of a tunnelling slot's status. slotText tests them one by one, and applyTunnellingSlots
// packs the whole status unchanged into the low half of each slot value.
constexpr unsigned short SlotFree = 0x01;
constexpr unsigned short SlotAuthorised = 0x02;
constexpr unsigned short SlotUsable = 0x04;

// Set as the additional description of the requested address. It explains the U, A and F letters
// that slotText writes into each enum item.
const std::string RequestedAddressText = "Tunneling slots flags:\n\t- U: Usable\n\t- A: Authorized\n\t- F: Free";

// One row of the description table in initProperties. The key is held by reference; that works
// because every key it names is a namespace-scope string that lives for the whole program.
struct Described {
    const std::string& key;
    const char* description;
    bool readOnly;
};

// The value as int, 0 when the key is missing or empty.
int intOrZero(const utility::PropertyCollection& collection, const std::string& key)
{
    // The emptiness test comes first, so a missing or empty property is never passed to convert
    // and simply reads as 0.
    return collection.isPropertyEmpty(key) ? 0 : collection.getProperty(key).convert<int>();
}

// "1.1.5 ( U  A  F )": the slot's address and its status flags, "!" marking a flag not set.
std::string slotText(const KnxNetIpDevice::TunnellingSlotInfo& slot)
{
    // Each flag takes three characters, a space for a set bit and "!" for a clear one. Status 0x05
    // gives " U ", "!A ", " F " between the parentheses.
    const unsigned short status = slot.getStatus();
    return knx::formatIndividualAddressPlain(slot.getIndividualAddress()) + " (" +
        ((status & SlotUsable) != 0 ? " U " : "!U ") + ((status & SlotAuthorised) != 0 ? " A " : "!A ") +
        ((status & SlotFree) != 0 ? " F " : "!F ") + ")";
}

// Only a server with tunnelling version 2 or higher reports slots, so both properties are set only
// then; older servers leave them as they were. Each value packs the address into the upper 16 bits
// and the status into the lower 16. Address 0x1105 with status 0x07 gives 0x11050007. Both vectors
// keep the slots' order, and a server with no slots yields two empty vectors.
void applyTunnellingSlots(utility::PropertyCollection& collection, const KnxNetIpDevice& device, unsigned int version)
{
    const auto& slots = device.getTunnellingSlots();
    if (version > 1) {
        std::vector<unsigned short> addresses;
        std::vector<unsigned int> values;
        for (const auto& slot : slots) {
            addresses.push_back(slot.getIndividualAddress());
            values.push_back(static_cast<unsigned int>(slot.getIndividualAddress()) * 65536u + slot.getStatus());
        }
        collection.setProperty(keys::AdditionalIndividualAddresses, addresses);
        collection.setProperty(keys::TunnelingSlots, values);
    }
}

// Rebuilds the choices for the requested address: "Any" (value 0) first, then one item per slot.
// Below version 2 the list is empty. Afterwards, a requested address that no slot offers falls
// back to 0.
void applyRequestedAddressItems(utility::PropertyCollection& collection, const KnxNetIpDevice& device,
                                unsigned int version)
{
    utility::EnumItems items;
    if (version >= 2) {
        items.emplace_back("Any", 0);
        for (const auto& slot : device.getTunnellingSlots())
            items.emplace_back(slotText(slot), static_cast<int>(slot.getIndividualAddress()));
    }
    utility::setEnumItems(collection, keys::TunnelRequestedIndividualAddress, items);

    // Example: a request for 0x1105 at a server whose slots are 0x1101 and 0x1102 is reset to 0. A
    // request of 0 is never among the slots, so it is written again as 0.
    const int requested = intOrZero(collection, keys::TunnelRequestedIndividualAddress);
    const auto& slots = device.getTunnellingSlots();
    const bool offered = std::any_of(slots.begin(), slots.end(), [requested](const auto& slot) {
        return static_cast<int>(slot.getIndividualAddress()) == requested;
    });
    if (!offered)
        collection.setProperty(keys::TunnelRequestedIndividualAddress, 0);
}

}  // namespace

// Sets the defaults first and then the attributes: descriptions, read-only flags, writeable modes,
// visibility and secrecy.
void TunnelingPort::initProperties()
{
    setProperty(connector::keys::PortType, std::string("knx.ip.tunneling"));
    setProperty(keys::PortTypeDescription, std::string("KNXnet/IP Tunneling"));
    setProperty(keys::LDataConfirmTimeout, 1500u);
    setProperty(keys::NetworkInterface, std::string("0.0.0.0"));
    setProperty(keys::TunnelingIpAddress, std::string("192.168.1.1"));
    // 3671 is the registered KNXnet/IP port.
    setProperty(keys::TunnelingServerPort, static_cast<unsigned short>(3671));
    // 0 is the same value as the "Any" item, so no particular tunnel address is requested.
    setProperty(keys::TunnelRequestedIndividualAddress, 0u);
    setProperty(keys::TunnelingUseNatMode, false);
    setProperty(keys::Layer, static_cast<unsigned int>(LayerLink));
    setProperty(keys::TunnelingAuthenticationCode, std::string());
    setProperty(keys::TunnelingPassword, std::string());
    setProperty(keys::TunnelingUserId, 1);
    setProperty(keys::TunnelingSlots, std::vector<unsigned int>());

    // TunnelingDeviceName is writable here, but applyDeviceDescription makes it read only while
    // management is secured.
    for (const Described& entry : {
             Described{keys::NetworkInterface, "Network Interface Address", false},
             Described{keys::TunnelingIpAddress, "IP Address", false},
             Described{keys::TunnelingServerPort, "Server Port", false},
             Described{keys::TunnelRequestedIndividualAddress, "Req. Tunnel Individual Addr.", false},
             Described{keys::TunnelingUseNatMode, "Use NAT", false},
             Described{keys::TunnelingAuthenticationCode, "Authentication Code", false},
             Described{keys::TunnelingPassword, "Password", false},
             Described{keys::TunnelingUserId, "User Id", false},
             Described{keys::TunnelIndividualAddress, "Tunnel Individual Address", false},
             Described{keys::AdditionalIndividualAddresses, "Additional Individual Addresses", true},
             Described{keys::TunnelingMacAddress, "MAC Address", true},
             Described{keys::TunnelingDeviceName, "Device Name", false},
             Described{keys::TunnelingCoreVersion, "KNXnet/IP Core Version", true},
             Described{keys::TunnelingVersion, "KNXnet/IP Tunneling Version", true},
             Described{keys::TunnelingSupportedTransportProtocols, "Supported KNXnet/IP Transport Protocols", true},
             Described{keys::TunnelingTransportProtocol, "KNXnet/IP Transport Protocol", false},
             Described{keys::TunnelingSecuritySupported, "KNXnet/IP Security Supported", true},
             Described{keys::TunnelingSecure, "Secure KNXnet/IP Tunneling", true},
             Described{keys::TunnelingManagementSecure, "Secure KNXnet/IP Management", true},
         }) {
        utility::setDescription(*this, entry.key, entry.description);
        utility::setReadOnly(*this, entry.key, entry.readOnly);
    }

    // Three groups of keys get three distinct writeable modes. The settings a user types in get
    // mode 1, the tunnel address and device name get mode 2, and the layer gets mode 3.
    for (const std::string* key : {&keys::NetworkInterface, &keys::TunnelingIpAddress, &keys::TunnelingServerPort,
                                   &keys::TunnelRequestedIndividualAddress, &keys::TunnelingUseNatMode,
                                   &keys::TunnelingAuthenticationCode, &keys::TunnelingPassword,
                                   &keys::TunnelingUserId, &keys::TunnelingTransportProtocol})
        utility::setWriteableMode(*this, *key, 1);
    for (const std::string* key : {&keys::TunnelIndividualAddress, &keys::TunnelingDeviceName})
        utility::setWriteableMode(*this, *key, 2);
    utility::setWriteableMode(*this, keys::Layer, 3);

    // The requested address is offered only by servers with tunnelling slots (version 2), and the
    // security settings only for a secured server; neither is known before a description.
    for (const std::string* key : {&keys::TunnelingSlots, &keys::AdditionalIndividualAddresses,
                                   &keys::TunnelingCoreVersion, &keys::TunnelingVersion,
                                   &keys::TunnelingSupportedTransportProtocols, &keys::TunnelingRoutingServiceSupported,
                                   &keys::Protocol, &keys::SupportedProtocols, &keys::TunnelRequestedIndividualAddress,
                                   &keys::TunnelingAuthenticationCode, &keys::TunnelingPassword,
                                   &keys::TunnelingUserId})
        utility::setVisible(*this, *key, false);

    // Neither printed by toString nor copied by copyTo or merge.
    for (const std::string* key : {&keys::TunnelingAuthenticationCode, &keys::TunnelingPassword})
        utility::setSecret(*this, *key, true);

    // Marks the tunnel address as an individual address rather than a group address.
    utility::setKnxAddressIsIndividual(*this, keys::TunnelIndividualAddress, true);
    // Gives the supported-protocols value its flag names, taken from the same texts as the enum
    // items.
    utility::setFlags(*this, keys::TunnelingSupportedTransportProtocols,
                      {transportProtocolText(TransportUdp), transportProtocolText(TransportTcp)});
    utility::setAdditionalDescription(*this, keys::TunnelRequestedIndividualAddress, RequestedAddressText);
    // No supported protocols are stored yet, so intOrZero gives 0 and only the UDP item is
    // offered.
    updateTransportProtocolItems(*this);
}

// Any value other than TCP, including 0 and combined bits, is named UDP.
std::string TunnelingPort::transportProtocolText(unsigned int protocol)
{
    return protocol == TransportTcp ? "KNXnet/IP TCP" : "KNXnet/IP UDP";
}

void TunnelingPort::updateTransportProtocolItems(utility::PropertyCollection& collection)
{
    // With 0 (unknown) only UDP is offered. With TCP alone only TCP is offered. With both, UDP
    // comes first and TCP second.
    const int supported = intOrZero(collection, keys::TunnelingSupportedTransportProtocols);
    utility::EnumItems items;
    if (supported == 0 || (supported & TransportUdp) != 0)
        items.emplace_back(transportProtocolText(TransportUdp), static_cast<int>(TransportUdp));
    if ((supported & TransportTcp) != 0)
        items.emplace_back(transportProtocolText(TransportTcp), static_cast<int>(TransportTcp));
    utility::setEnumItems(collection, keys::TunnelingTransportProtocol, items);
}

// Writes into any collection, not just this port. The order of steps matters: the transport
// protocol is settled before its items are rebuilt, and the requested address items come last
// because they read the requested value that earlier steps may leave in place.
void TunnelingPort::applyDeviceDescription(utility::PropertyCollection& collection, const KnxNetIpDevice& device)
{
    collection.setProperty(keys::TunnelingIpAddress, device.getIpAddress().toString());
    collection.setProperty(keys::NetworkInterface, device.getInterfaceAddress().toString());

    collection.setProperty(keys::MediaTypes, device.getKnxMedium());
    collection.setProperty(keys::IndividualAddress, device.getIndividualAddress());
    collection.setProperty(keys::TunnelingDeviceName, device.getFriendlyName());
    collection.setProperty(keys::TunnelingMacAddress, device.getMacAddress().toVector());
    collection.setProperty(keys::SerialNumber, device.getSerialNumber().toVector());
    collection.setProperty(keys::ProgrammingMode, device.isProgrammingMode());

    // Bit 0 of the medium status set means disconnected. A description without a medium status,
    // max APDU length or descriptor leaves that property as it was.
    if (const auto& mediumStatus = device.getMediumStatus())
        collection.setProperty(keys::KnxBusState,
                               static_cast<unsigned int>((*mediumStatus & 0x01) != 0 ? KnxBusStates::Disconnected
                                                                                      : KnxBusStates::Connected));
    if (const auto& maxApdu = device.getMaxLocalApduLength())
        collection.setProperty(keys::MaxApduLength, *maxApdu);
    if (const auto& maskVersion = device.getDeviceDescriptorType0())
        collection.setProperty(keys::MaskVersion, *maskVersion);

    collection.setProperty(keys::TunnelingRoutingServiceSupported, device.supportsServiceFamily(RoutingFamily));
    // TLL counts as supported only when the server has device management in a version above 1.
    collection.setProperty(keys::IsTllSupported, device.supportsServiceFamily(DeviceManagementFamily) &&
                                                     device.getServiceFamilyVersion(DeviceManagementFamily) > 1);

    const unsigned int core = device.getServiceFamilyVersion(CoreFamily);
    collection.setProperty(keys::TunnelingCoreVersion, core);
    const unsigned int version = device.getServiceFamilyVersion(TunnellingFamily);
    collection.setProperty(keys::TunnelingVersion, version);

    collection.setProperty(keys::TunnelingSecuritySupported, device.supportsServiceFamily(SecurityFamily));
    const bool tunnelingSecure = device.isServiceFamilySecured(TunnellingFamily);
    collection.setProperty(keys::TunnelingSecure, tunnelingSecure);
    const bool managementSecure = device.isServiceFamilySecured(DeviceManagementFamily);
    collection.setProperty(keys::TunnelingManagementSecure, managementSecure);
    const bool secure = tunnelingSecure || managementSecure;
    // A secured server forces NAT mode on. Further down, the NAT option is hidden for it and its
    // credentials are shown.
    if (secure)
        collection.setProperty(keys::TunnelingUseNatMode, true);

    // UDP for every server without security, TCP for every server with core version 2 or higher.
    const unsigned int supported = (core > 1 ? TransportTcp : 0u) | (secure ? 0u : TransportUdp);
    collection.setProperty(keys::TunnelingSupportedTransportProtocols, supported);
    // A protocol chosen before stays while the server offers it; otherwise TCP is preferred.
    unsigned int protocol = collection.isPropertyEmpty(keys::TunnelingTransportProtocol)
        ? 0u
        : collection.getProperty(keys::TunnelingTransportProtocol).convert<unsigned int>();
    // A protocol with any bit the server lacks is replaced. For example, TCP chosen earlier at a
    // server that now offers only UDP becomes UDP. A value of 0 is replaced too.
    if (protocol == 0 || (protocol & ~supported) != 0)
        protocol = (supported & TransportTcp) != 0 ? TransportTcp : TransportUdp;
    collection.setProperty(keys::TunnelingTransportProtocol, protocol);

    // Slot properties are written before visibility and items depend on the version.
    applyTunnellingSlots(collection, device, version);
    updateTransportProtocolItems(collection);

    utility::setVisible(collection, keys::TunnelingUseNatMode, !secure);
    for (const std::string* key : {&keys::TunnelingAuthenticationCode, &keys::TunnelingPassword, &keys::TunnelingUserId})
        utility::setVisible(collection, *key, secure);
    // Secured management locks the server's address, programming mode and name. Without it they
    // become writable again, so the flags follow each new description.
    for (const std::string* key : {&keys::IndividualAddress, &keys::ProgrammingMode, &keys::TunnelingDeviceName})
        utility::setReadOnly(collection, *key, managementSecure);
    // The requested address is shown only when the server's tunnelling version offers slots.
    utility::setVisible(collection, keys::TunnelRequestedIndividualAddress, version > 1);

    applyRequestedAddressItems(collection, device, version);
}

}  // namespace vormek::access
