// The KNX port's property table: values, descriptions and the attributes by which the property
// editors present and restrict them, and the enumeration items rebuilt at every open.
#include "access/core/KnxPort.h"

#include "access/core/LayerText.h"
#include "access/core/PortKeys.h"
#include "connector/ConnectorKeys.h"
#include "describe/MessageCodes.h"
#include "knx/MaskVersion.h"
#include "utility/PropertyAttributes.h"

#include <map>

namespace vormek::access {

namespace {

// Long texts shown as additional descriptions beside the short ones set in initProperties.
const std::string FilterRfDomainAddressText =
    "Enables or disables filtering for rf domain address for L-Data.ind telegrams.\n"
    "If enabled than telegrams for other domains will not route.\n"
    "Only available, if medium of interface is RF. If it has a other medium nothing happens.\n\n"
    "true = enabled:\n"
    "\t- system broadcast: route\n"
    "\t- broadcast for own domain: route\n"
    "\t- broadcast for other domains: not route\n"
    "false = disabled:\n"
    "\t- route all";
const std::string RouteTransportPacketText =
    "Route the packets of the transport communication to the telegram view.\n"
    "true = enabled: display packets\n"
    "false = disable";
const std::string IsTllSupportedText =
    "Is cEMI local transport layer supported\n"
    "true = supported\n"
    "false = not supported";

// One row of the description table; key refers to a key constant rather than holding a copy.
struct Described {
    const std::string& key;
    const char* description;
    bool readOnly;
};

void describe(KnxPort& port, const Described& entry)
{
    utility::setDescription(port, entry.key, entry.description);
    utility::setReadOnly(port, entry.key, entry.readOnly);
}

// One name per bit from bit 0 to bit 24; the bits that are no layer of their own stay unnamed.
std::vector<std::string> layerFlagNames()
{
    // Indexed by bit position for the flag editor. A bit gets a name only when its single-bit
    // value equals one of the six listed layer constants.
    std::vector<std::string> names(25);
    for (unsigned int bit = 0; bit < names.size(); ++bit) {
        const unsigned int layer = 1u << bit;
        if (layer == LayerLink || layer == LayerBusmonitor || layer == LayerRaw || layer == LayerTransportLocal ||
            layer == LayerNone || layer == LayerObjectServer)
            names[bit] = layerToString(layer);
    }
    return names;
}

utility::EnumItems maskVersionItems()
{
    // The map orders the items by ascending mask version, whatever order the texts were filled in.
    std::map<unsigned int, std::string> texts;
    knx::getMaskVersionTexts(texts);
    utility::EnumItems items;
    for (const auto& [maskVersion, text] : texts)
        items.emplace_back(text, static_cast<int>(maskVersion));
    return items;
}

// The supported set as stored, 0 while it is unknown.
unsigned int supportedSet(const KnxPort& port, const std::string& key)
{
    // An empty property yields 0, which offered treats as an unknown set.
    return port.isPropertyEmpty(key) ? 0u : port.getProperty(key).convert<unsigned int>();
}

// Whether an item is offered: always while the set is unknown, else when the set has it.
bool offered(unsigned int supported, unsigned int value)
{
    // With supported 0 every item is offered; with a set holding only link layer, link layer is
    // offered and busmonitor is not. Any shared bit counts here, unlike hasAllFlags in the open.
    return supported == 0 || (supported & value) != 0;
}

}  // namespace

// Sets the default values, then descriptions, visibility, write modes and enumerations.
// resetProperties runs it again after the base class has reset its own table.
void KnxPort::initProperties()
{
    setProperty(connector::keys::PortType, std::string("KnxPort"));
    // Confirmation time-out in milliseconds; waitConfirm waits for no confirmation when it is 0.
    setProperty(keys::LDataConfirmTimeout, 1000u);
    setProperty(keys::LazyConfirm, false);
    // onEvent reads this before it starts a re-initialisation after a reset indication.
    setProperty(keys::AutoReinitializeAfterReset, true);
    setProperty(keys::FilterRfDomainAddress, true);
    setProperty(keys::KnxBusState, static_cast<unsigned int>(KnxBusStates::Unknown));
    setProperty(keys::RouteTransportPacket, false);
    setProperty(keys::KeyringId, std::string());
    // The read-only entries are the port type, the bus state and values read from the interface;
    // the remaining ones are not marked read-only.
    for (const Described& entry : {
             Described{connector::keys::PortType, "Port Type", true},
             Described{keys::LDataConfirmTimeout, "L-Data.con Timeout (ms)", false},
             Described{keys::LazyConfirm, "Lazy Confirm", false},
             Described{keys::AutoReinitializeAfterReset, "Auto reinitialize after Reset.ind", false},
             Described{keys::FilterRfDomainAddress, "Filter RF Domain Address", false},
             Described{keys::KnxBusState, "KNX Bus State", true},
             Described{keys::RouteTransportPacket, "Show Transport Frames", false},
             Described{keys::KeyringId, "Keyring Project", false},
             Described{keys::SupportedProtocols, "Supported Protocols", true},
             Described{keys::Protocol, "Protocol", false},
             Described{keys::SupportedLayers, "Supported Layers", true},
             Described{keys::Layer, "Layer", false},
             Described{keys::IsTllSupported, "TL Local Supported", true},
             Described{keys::MaskVersion, "Mask Version", true},
             Described{keys::MediaTypes, "Media Types", true},
             Described{keys::IndividualAddress, "Individual Address", false},
             Described{keys::PlDomainAddress, "PL Domain Address", false},
             Described{keys::RfDomainAddress, "RF Domain Address", false},
             Described{keys::SerialNumber, "Serial Number", true},
             Described{keys::ManufacturerId, "Manufacturer Id", true},
             Described{keys::ProgrammingMode, "Programming Mode", false},
             Described{keys::KnxBusState, "KNX Bus State", true},
             Described{keys::MaxApduLength, "Max APDU Length", true},
         })
        describe(*this, entry);

    utility::setAdditionalDescription(*this, keys::RouteTransportPacket, RouteTransportPacketText);
    utility::setAdditionalDescription(*this, keys::IsTllSupported, IsTllSupportedText);

    // Hidden from the editor; openImpl makes the RF filter visible again for an RF interface.
    for (const std::string* key : {&connector::keys::PortType, &keys::LDataConfirmTimeout, &keys::LazyConfirm,
                                   &keys::AutoReinitializeAfterReset, &keys::MaskVersion, &keys::FilterRfDomainAddress})
        utility::setVisible(*this, *key, false);

    for (const std::string* key : {&keys::Protocol, &keys::Layer, &keys::IndividualAddress, &keys::PlDomainAddress,
                                   &keys::RfDomainAddress, &keys::ProgrammingMode})
        utility::setWriteableMode(*this, *key, 2);
    utility::setKnxAddressIsIndividual(*this, keys::IndividualAddress, true);
    utility::setWriteableMode(*this, keys::KeyringId, 1);
    utility::setSpecialEnum(*this, keys::KeyringId, "KnxKeyringProject");

    utility::setEnumItems(*this, keys::KnxBusState,
                          {{"Unknown", KnxBusStates::Unknown},
                           {"Disconnected", KnxBusStates::Disconnected},
                           {"Connected", KnxBusStates::Connected}});
    // Built from whatever supported sets are stored. While those are empty every protocol and
    // layer is offered, and openImpl rebuilds both lists after reading the interface.
    updateProtocolItems();
    updateLayerItems();
    utility::setEnumItems(*this, keys::MaskVersion, maskVersionItems());
    // Flag names are given by bit position, so the media names put RF at bit 4, the mask the open
    // tests.
    utility::setFlags(*this, keys::SupportedLayers, layerFlagNames());
    utility::setFlags(*this, keys::SupportedProtocols, {"EMI 1", "EMI 2", "cEMI"});
    utility::setFlags(*this, keys::MediaTypes, {"reserved", "TP", "PL", "reserved", "RF", "IP"});
    utility::setAdditionalDescription(*this, keys::FilterRfDomainAddress, FilterRfDomainAddressText);
}

// Base table first, then the KNX entries are set over whatever the base class restores.
void KnxPort::resetProperties()
{
    AccessPort::resetProperties();
    initProperties();
}

// Adds the user's settings to the base class's keys; values read from the interface, such as the
// supported sets or the mask version, are left out.
void KnxPort::getConfigurationKeys(std::set<std::string>& configurationKeys) const
{
    AccessPort::getConfigurationKeys(configurationKeys);
    configurationKeys.insert({keys::LDataConfirmTimeout, keys::LazyConfirm, keys::AutoReinitializeAfterReset,
                 keys::FilterRfDomainAddress, keys::Protocol, keys::Layer, keys::RouteTransportPacket,
                 keys::KeyringId});
}

void KnxPort::updateProtocolItems()
{
    const unsigned int supported = supportedSet(*this, keys::SupportedProtocols);
    utility::EnumItems items;
    // Offered in the order EMI1, EMI2, cEMI; for example, a set holding cEMI alone gives just
    // cEMI.
    for (const unsigned int protocol : {ProtocolEmi1, ProtocolEmi2, ProtocolCEmi})
        if (offered(supported, protocol))
            items.emplace_back(knx::getEmiTypeName(protocol), static_cast<int>(protocol));
    // ProtocolNone comes last and only when the set names it, so an unknown set (0) never offers
    // it.
    if ((supported & ProtocolNone) != 0)
        items.emplace_back(knx::getEmiTypeName(ProtocolNone), static_cast<int>(ProtocolNone));
    utility::setEnumItems(*this, keys::Protocol, items);
}

void KnxPort::updateLayerItems()
{
    const unsigned int supported = supportedSet(*this, keys::SupportedLayers);
    utility::EnumItems items;
    // None comes first and object server last, both only when the set names them; the four
    // ordinary layers in between follow the offered rule.
    if ((supported & LayerNone) != 0)
        items.emplace_back(layerToString(LayerNone), static_cast<int>(LayerNone));
    for (const unsigned int layer : {LayerLink, LayerBusmonitor, LayerRaw, LayerTransportLocal})
        if (offered(supported, layer))
            items.emplace_back(layerToString(layer), static_cast<int>(layer));
    if ((supported & LayerObjectServer) != 0)
        items.emplace_back(layerToString(LayerObjectServer), static_cast<int>(LayerObjectServer));
    utility::setEnumItems(*this, keys::Layer, items);
}

}  // namespace vormek::access
