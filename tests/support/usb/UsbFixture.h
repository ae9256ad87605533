// UsbFixture: the fixture of tests against simulated KNX USB interfaces: a fake sysfs, the table of
// known interfaces filled as a port holder fills it, simulated interfaces plugged on demand, and
// USB ports opened on them. Ports made in a test go before the interfaces and the fake sysfs.
#pragma once

#include "FakeSysfs.h"
#include "SimulatedUsbInterface.h"

#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortEnumerator.h"
#include "io/usb/UsbDriverImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace talvo::test {

// Protocols a simulated interface offers.
inline constexpr unsigned int OffersEmi1 = 1;
inline constexpr unsigned int OffersEmi2 = 2;
inline constexpr unsigned int OffersCEmi = 4;

class UsbFixture : public ::testing::Test
{
protected:
    UsbFixture() { vormek::access::UsbPortEnumerator::initSupportedIds(); }

    SimulatedUsbInterface& plug(unsigned int protocols, const FakeSysfs::Device& identity = {})
    {
        interfaces.push_back(std::make_unique<SimulatedUsbInterface>(sysfs, protocols, identity));
        return *interfaces.back();
    }

    // A port on the interface at that position of a freshly listed device list; opened (the open
    // may fail, which the test then checks).
    std::shared_ptr<vormek::access::UsbPort> openPort(unsigned int index = 0)
    {
        vormek::io::usb::UsbDriverImpl::refreshDeviceList();
        auto port = std::make_shared<vormek::access::UsbPort>();
        try {
            port->open(static_cast<int>(index));
        } catch (const Poco::Exception&) {
            // Kept as the port's last error.
        }
        return port;
    }

    FakeSysfs sysfs;
    std::vector<std::unique_ptr<SimulatedUsbInterface>> interfaces;
};

}  // namespace talvo::test
