// The KNX port's interface set-up: the open sequence, protocol and layer, the local transport
// layer switch, and the re-initialisation of the layer after the interface reported a reset.
#include "access/core/KnxPort.h"

#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "knx/MaskVersion.h"
#include "utility/PropertyAttributes.h"

#include <fmt/format.h>

#include <typeinfo>

namespace vormek::access {

namespace {

// Bit 4 of the media types, which the media type flags of the property table name RF.
constexpr unsigned short MediumRf = 0x10;
constexpr unsigned int Emi1ErrorFlags = 0xFF;

}  // namespace

// Protocol and layer are chosen first because the EMI1 steps below read the protocol that
// selectProtocol stored. The protocol and layer choices are rebuilt from the stored supported sets
// at the end, after the open has read the interface.
void KnxPort::openImpl()
{
    selectProtocol();
    selectLayer();

    // EMI1 interfaces that keep their address table in memory start with clean error flags and an
    // empty address table; neither step is worth failing the open for.
    const auto emi1AddressTableInMemory = [this] {
        // This is evaluated anew in each try, so an exception from reading the mask version is
        // only logged and the second step asks again.
        return getProtocol() == ProtocolEmi1 && knx::hasAddressTableInMemory(getMaskVersion());
    };
    try {
        // Each step has its own try, so a failed error-flag write still lets the address table be
        // emptied.
        if (emi1AddressTableInMemory())
            _localDeviceManager.writeErrorFlags(Emi1ErrorFlags);
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(e.displayText());
    }
    try {
        if (emi1AddressTableInMemory())
            _localDeviceManager.writeAddressTableLength(0);
    } catch (const Poco::Exception& e) {
        if (logger().warning())
            logger().warning(e.displayText());
    }

    // Removed first so that an interface without RF keeps no domain address from an earlier open.
    removeProperty(keys::RfDomainAddress);
    const bool rf = (getMediaTypes() & MediumRf) != 0;
    if (rf) {
        // Called for the reading they do; their return values are not used here.
        getRfDomainAddress();
        getSerialNumber();
    }
    getMaxApduLength();
    isTransportLayerLocalSupported();
    // initProperties hides the filter setting, and it is shown again only for an RF interface.
    utility::setVisible(*this, keys::FilterRfDomainAddress, rf);
    updateProtocolItems();
    updateLayerItems();
}

// The first protocol in the order cEMI, EMI1, EMI2 whose flags are all in the supported set wins,
// so an interface offering EMI1 and EMI2 gets EMI1. With none, the last error carries the set.
void KnxPort::selectProtocol()
{
    const unsigned int supported = getSupportedProtocols();
    for (const unsigned int protocol : {ProtocolCEmi, ProtocolEmi1, ProtocolEmi2}) {
        if (hasAllFlags(supported, protocol)) {
            setProtocol(protocol);
            return;
        }
    }
    setLastError(NoPreferredProtocolFoundException(fmt::format("supported protocols {}", supported)));
}

void KnxPort::selectLayer()
{
    const unsigned int supported = getSupportedLayers();
    for (const unsigned int layer : {LayerLink, LayerBusmonitor, LayerRaw}) {
        if (hasAllFlags(supported, layer)) {
            setLayer(layer);
            return;
        }
    }
    setLastError(NoPreferredLayerFoundException(fmt::format("supported layers {}", supported)));
}

void KnxPort::setProtocol(unsigned int protocol)
{
    if (!hasAllFlags(getSupportedProtocols(), protocol))
        setLastError(UnsupportedProtocolException(std::to_string(protocol)));
    // The local device manager is told the protocol before it is written. The interface is then
    // read back and compared with what was written before the property is stored.
    _localDeviceManager.setProtocol(protocol);
    writeProtocolImpl(protocol);
    const unsigned int readBack = readProtocolImpl();
    if (readBack != protocol)
        setLastError(ProtocolWriteValidationException(fmt::format("write {}, read {}", protocol, readBack)));
    setProperty(keys::Protocol, protocol);
}

void KnxPort::setLayer(unsigned int layer)
{
    if (!hasAllFlags(getSupportedLayers(), layer))
        setLastError(UnsupportedLayerException(std::to_string(layer)));
    // 0 is used while no layer is stored yet, and it is what a failed first write restores.
    const unsigned int previous = isPropertyEmpty(keys::Layer) ? 0u : getLayer();
    try {
        // The property takes the layer that writeLayerImpl returns, which need not be the one
        // asked for.
        setProperty(keys::Layer, writeLayerImpl(layer));
    } catch (const Poco::Exception& e) {
        setProperty(keys::Layer, previous);
        setLastError(e);
    }
}

void KnxPort::setTransportLayerLocal(bool on)
{
    if (!isTransportLayerLocalSupported())
        setLastError(AccessPortException("cEMI Local Transport Layer is not supported", 0x1005));
    writeTransportLayerLocal(on);
}

void KnxPort::writeTransportLayerLocal(bool on)
{
    if (on) {
        // Each switch-off restores the layer saved by the latest switch-on.
        _savedLayer = getLayer();
        setLayer(LayerTransportLocal);
    } else {
        setLayer(_savedLayer);
    }
}

// ---------------------------------------------------------------------------------------------
// Re-initialisation after a local reset

void KnxPort::onEvent(unsigned long code)
{
    // Acts only on reset events, and only while automatic re-initialisation is enabled.
    if (code != LocalDeviceResetEvent || !getProperty(keys::AutoReinitializeAfterReset).convert<bool>())
        return;
    // At most one re-initialisation runs at a time; resets that arrive meanwhile are dropped, not
    // queued.
    if (!_reinitializeIdle) {
        if (logger().warning())
            logger().warning("KnxPort::onEvent(): Skip additional LocalDeviceReset event");
        return;
    }
    // The previous task has ended: it sets the idle flag as its very last step.
    if (_reinitializeThread.joinable())
        _reinitializeThread.join();
    // Cleared before the thread starts so that a reset arriving at once is skipped. It is set back
    // if the thread cannot be created, or every later reset would be skipped.
    _reinitializeIdle = false;
    try {
        // The join above is needed because assigning to a std::thread that is still joinable calls
        // std::terminate.
        _reinitializeThread = std::thread([this] { reinitialize(); });
    } catch (...) {
        _reinitializeIdle = true;
        throw;
    }
}

void KnxPort::reinitialize()
{
    // Every exception is caught and logged, so none leaves the thread, which would call
    // std::terminate, and the idle flag below is always set again.
    try {
        reinitializeAfterReset();
    } catch (const Poco::Exception& e) {
        if (logger().error())
            logger().error(
                fmt::format("KnxPort::onEvent(): reinitial lambda {}: {}", e.className(), e.displayText()));
    } catch (const std::exception& e) {
        if (logger().error())
            logger().error(fmt::format("KnxPort::onEvent(): reinitial lambda {}: {}", typeid(e).name(), e.what()));
    } catch (...) {
        if (logger().error())
            logger().error("KnxPort::onEvent(): reinitial lambda (Unknown Exception)");
    }
    _reinitializeIdle = true;
}

void KnxPort::reinitializeImpl()
{
    if (logger().information())
        logger().information("Try to reinitialize layer after reset");
    // Writes the stored layer to the interface again, through the same path as a user's choice.
    setLayer(getLayer());
}

}  // namespace vormek::access
