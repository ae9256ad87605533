/*
 * Keeps a device service's inputs as properties with defaults, reads them back through typed
 * getters, applies them to each request in prepareFrame and validates them in check.
 * getIndividualAddress goes through addressFromVar, so the property may hold a number or text.
 * usableApduLength combines the maximum APDU length with the overhead reported by the port's
 * stack.
 */
#include "services/DeviceService.h"

#include "knx/Tpdu.h"
#include "knx/cemi/Frame.h"
#include "services/AddressFromVar.h"
#include "services/ServiceKeys.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"
#include "stack/core/KnxStack.h"

namespace vormek::services {

DeviceService::DeviceService(std::shared_ptr<ServicePort> servicePort)
    : Service(std::move(servicePort))
{
    setProperty(keys::ServiceType, std::string("DeviceService"));
    setProperty(keys::InputIndividualAddress, static_cast<unsigned short>(0x1101));
    setProperty(keys::InputMaxApduLength, static_cast<unsigned short>(15));
    setProperty(keys::InputConnectionOriented, false);
}

void DeviceService::setIndividualAddress(unsigned short address)
{
    setProperty(keys::InputIndividualAddress, address);
}

void DeviceService::setMaxApduLength(unsigned short length)
{
    setProperty(keys::InputMaxApduLength, length);
}

void DeviceService::setConnectionOriented(bool connectionOriented)
{
    setProperty(keys::InputConnectionOriented, connectionOriented);
}

unsigned short DeviceService::getIndividualAddress() const
{
    return addressFromVar(getProperty(keys::InputIndividualAddress));
}

unsigned short DeviceService::getMaxApduLength() const
{
    return getProperty(keys::InputMaxApduLength).convert<unsigned short>();
}

bool DeviceService::isConnectionOriented() const
{
    return getProperty(keys::InputConnectionOriented).convert<bool>();
}

unsigned short DeviceService::usableApduLength() const
{
    const int overhead = getServicePort().getKnxPort()->getKnxStack()->getOverhead(getIndividualAddress(), 0);
    const int maximum = getMaxApduLength();
    // Clamped instead of wrapping: a maximum of 15 with overhead 3 gives 12, and with overhead 20
    // gives 0 rather than a huge unsigned value.
    return maximum > overhead ? static_cast<unsigned short>(maximum - overhead) : 0;
}

void DeviceService::prepareFrame(knx::cemi::Frame& frame)
{
    Service::prepareFrame(frame);
    // Connected transport when "input.ConnectionOriented" is true, individual (connectionless)
    // transport otherwise.
    if (isConnectionOriented())
        knx::setT_Data_Connected(frame);
    else
        knx::setT_Data_Individual(frame);
    frame.setBroadcast(1);
    frame.setDestinationAddress(getIndividualAddress());
    frame.setPriority(0);
}

void DeviceService::check()
{
    // getIndividualAddress can already throw ServicesException here for a value that holds no
    // address, before the zero test.
    if (getIndividualAddress() == 0)
        throw InvalidInputParameterException(keys::InputIndividualAddress);
    const unsigned short length = getMaxApduLength();
    // Only 15 to 254 is accepted; a value that fails to convert to unsigned short raises a Poco
    // exception instead.
    if (length < 15 || length > 254)
        throw InvalidInputParameterException(keys::InputMaxApduLength + " (valid range = 15 - 254)");
}

}  // namespace vormek::services
