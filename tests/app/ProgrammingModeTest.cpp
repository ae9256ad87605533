/*
 * Tests finding the one module in programming mode and switching programming mode off, using two
 * simulated modules on one simulated bus. Each test reaches the modules, Target and OtherDevice,
 * only through bus.port(), and what is set on a module beforehand decides what the call sees.
 */
#include "app/device/ProgrammingMode.h"
#include "support/device/ModuleServiceTest.h"

#include "services/ServicesException.h"

using namespace talvo;
using namespace talvo::test;

namespace {

class ProgrammingModeTest : public ::testing::Test
{
protected:
    ProgrammingModeTest()
        : module(Target)
        , other(OtherDevice)
    {
        bus.attach(module);
        bus.attach(other);
    }

    SimulatedModule module;
    SimulatedModule other;
    ModuleBus bus;
};

}  // namespace

TEST_F(ProgrammingModeTest, AddressOfTheOnlyModuleInProgrammingMode)
{
    expectServiceFailure<vormek::services::NoDeviceInProgModeException, false>(
        [&] { readProgModeIndividualAddress(bus.port()); }, 0x2009,
        "No device in programming mode");

    // With only this module in programming mode the read gives Target; switching the other on as
    // well makes two, which the read refuses.
    module.setProgrammingMode(true);
    EXPECT_EQ(readProgModeIndividualAddress(bus.port()), Target);

    other.setProgrammingMode(true);
    expectServiceFailure<vormek::services::MoreDevicesInProgModeException, false>(
        [&] { readProgModeIndividualAddress(bus.port()); }, 0x200A,
        "More than one device in programming mode");
}

TEST_F(ProgrammingModeTest, SwitchOffThroughPropertyOrMemoryAsTheMaskVersionSays)
{
    module.setMaskVersion(0x07B0);
    module.setProperty(0, 54, {0x81}, 1);
    module.setMemory(0x0060, {0x81});
    // Under mask version 0x07B0, property 54 of object 0 goes from 0x81 to 0x80 and memory 0x0060
    // is left alone.
    switchProgModeOff(bus.port(), Target);
    EXPECT_EQ(module.getProperty(0, 54), Bytes{0x80});
    EXPECT_EQ(module.getMemory(0x0060, 1), Bytes{0x81});

    other.setMaskVersion(0x0705);
    other.setProperty(0, 54, {0x01}, 1);
    other.setMemory(0x0060, {0x81});
    // Under mask version 0x0705, memory 0x0060 is cleared instead and the property keeps 0x01.
    switchProgModeOff(bus.port(), OtherDevice);
    EXPECT_EQ(other.getMemory(0x0060, 1), Bytes{0x00});
    EXPECT_EQ(other.getProperty(0, 54), Bytes{0x01});
}

// The SDK writes individual addresses with blank-filled fixed widths.
TEST_F(ProgrammingModeTest, SilentModuleIsNamedByTheAddressGiven)
{
    constexpr unsigned short Nobody = 0x1207;
    // No attached module has address 0x1207, so the failure names it as 1.2.7.
    expectServiceFailure<Poco::Exception>(
        [&] { switchProgModeOff(bus.port(), Nobody); }, 0,
        "Exception: \nNo confirm of device with individual address 1.2.7");
}
