/*
 * Reaches the module in programming mode through service ports that each function builds for
 * itself and drops on return. Reading the address asks the bus as a whole. Switching the mode off
 * first reads the device descriptor over a connection to the address, because the mask version
 * chooses the access that clears the mode.
 */
#include "app/device/ProgrammingMode.h"

#include "knx/AddressText.h"
#include "knx/MaskVersion.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/IndividualAddressProgModeReadSingle.h"
#include "services/ServicePortManager.h"
#include "services/SwitchProgMode.h"

#include <Poco/Exception.h>

namespace talvo {

namespace {

// Passed to the read's call as the time its answers are collected.
constexpr unsigned int ProgModeAnswerWaitMs = 500;
constexpr bool Remote = true;

}  // namespace

unsigned short readProgModeIndividualAddress(const vormek::access::KnxPort::Ptr& port)
{
    vormek::services::ServicePortManager manager(port, Remote);
    vormek::services::IndividualAddressProgModeReadSingle read(manager.getServicePort());
    read.call(ProgModeAnswerWaitMs);
    return read.output().getIndividualAddress();
}

unsigned short readMaskVersion(const vormek::services::ServicePort::Ptr& servicePort, unsigned short address)
{
    try {
        vormek::services::DeviceDescriptorType0Read descriptor(servicePort);
        descriptor.setConnectionOriented(true);
        descriptor.call(address);
        return descriptor.output().getMaskVersion();
    } catch (const Poco::Exception&) {
        // Any Poco failure of the descriptor read becomes this one message, which names the
        // address; the cause's own text is not kept.
        throw Poco::Exception(
            "\nNo confirm of device with individual address " + vormek::knx::formatIndividualAddressPlain(address));
    }
}

void switchProgModeOff(const vormek::access::KnxPort::Ptr& port, unsigned short address)
{
    vormek::services::ServicePortManager manager(port, Remote);
    const auto servicePort = manager.getServicePort();
    const unsigned short maskVersion = readMaskVersion(servicePort, address);
    vormek::services::SwitchProgMode switchOff(servicePort);
    switchOff.setConnectionOriented(true);
    // The access follows the mask version read just before, so both go through the same service
    // port.
    switchOff.call(address, false, vormek::knx::getProgrammingModeAccess(maskVersion));
}

}  // namespace talvo
