/*
 * Tests how TargetDevice::read identifies a simulated module on the fixture's bus and fills its
 * item rows, for each module profile and production version. Most tests either set up the
 * fixture's module with a profile or swap in another SimulatedModule wrapped by a KivoModule, then
 * run read through bus.port() and check the state, the rows, their values and how many requests of
 * a given service code the bus received. Swapping tests detach the fixture's module, attach their
 * own and put the fixture's module back at the end of each pass, so every pass starts from the
 * same bus.
 */
#include "support/KivoModuleFixture.h"

#include <Poco/Exception.h>

#include <string>
#include <vector>

using namespace talvo;
using namespace talvo::test;

namespace {

// Service codes counted with received() to show that a variant-zero read sends neither request.
constexpr unsigned short ExtendedPropertyRead = 0x1CC;
constexpr unsigned short ExtendedDescriptionRead = 0x1D2;

// One row of the table-driven test: the profile and production version handed to KivoModule,
// whether read accepts every device, and the state and row names expected back in order.
struct ReadCase
{
    const char* name;
    KivoProfile profile;
    unsigned short productionVersion;
    bool allDevices;
    IdentificationState state;
    std::vector<std::string> rows;
};

// The five rows every case has; the comparison is with EXPECT_EQ on vectors, so their order
// matters as much as their names.
const std::vector<std::string> DeviceRows{
    "Manufacturer Id", "Manufacturer Data", "Order Info", "Hardware Type", "Serial Number"};

// Appends the FDSK and certificate rows, and the lock-state row only when lock is true:
// withSecurity(false) gives 7 names, withSecurity(true) gives 8.
std::vector<std::string> withSecurity(bool lock)
{
    auto rows = DeviceRows;
    rows.insert(rows.end(), {"FDSK", "ETS certificate"});
    if (lock)
        rows.push_back("FDSK write lock state");
    return rows;
}

// Names in table order, so a vector comparison checks both which rows exist and where they stand.
std::vector<std::string> names(const TargetDevice& device)
{
    std::vector<std::string> result;
    for (const auto& item : device.getItems())
        result.push_back(item.name);
    return result;
}

class TargetDeviceReadTest : public KivoModuleFixture
{
};

}  // namespace

TEST_F(TargetDeviceReadTest, EachProfileGivesItsRowsAndValues)
{
    // The two 5B0.1 cases differ only in production version: 0x07FF still expects the lock row,
    // 0x0800 does not. The unidentified module is read only because allDevices is true and ends
    // AcceptedUnidentified, while the memory fallback ends Identified.
    const ReadCase cases[] = {
        {"5A0", KivoProfile::Module5A0, 0, false, IdentificationState::Identified, withSecurity(true)},
        {"5B0", KivoProfile::Module5B0, 0, false, IdentificationState::Identified, DeviceRows},
        {"5B0.1 PV 0x07FF", KivoProfile::Module5B01, 0x07FF, false, IdentificationState::Identified,
            withSecurity(true)},
        {"5B0.1 PV 0x0800", KivoProfile::Module5B01, 0x0800, false, IdentificationState::Identified,
            withSecurity(false)},
        {"unidentified, all", KivoProfile::Unidentified, 0, true, IdentificationState::AcceptedUnidentified,
            DeviceRows},
        {"memory fallback, all", KivoProfile::MemoryFallback, 0, true, IdentificationState::Identified, DeviceRows},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh module per case, at the same Target address, so nothing one case leaves in a
        // module reaches the next.
        SimulatedModule other(Target);
        bus.detach(module);
        bus.attach(other);
        KivoModule kivoModule(other, c.profile, c.productionVersion);
        TargetDevice target;
        target.setIndividualAddress(Target);
        target.setAuthorizeKeyOemProd(KivoModule::OemKey);

        target.read(bus.port(), c.allDevices);

        EXPECT_EQ(target.getState(), c.state);
        EXPECT_EQ(target.getProductionVersion(), c.productionVersion);
        EXPECT_EQ(names(target), c.rows);
        for (const auto& item : target.getItems())
            EXPECT_FALSE(item.hasError) << item.name << ": " << item.errorText;
        // Every profile must yield the 6-byte serial number in both the table value and the value
        // read from the device.
        const auto& serial = target.itemById(SerialNumberItem);
        EXPECT_EQ(serial.value, KivoModule::SerialNumber);
        EXPECT_EQ(serial.deviceValue, KivoModule::SerialNumber);
        EXPECT_EQ(serial.size, 6);
        // These rows exist only in some cases: the lock state then reads as a single zero byte,
        // and the FDSK stays empty because its row is not read.
        if (target.hasItem(FdskLockStateItem))
            EXPECT_EQ(target.itemById(FdskLockStateItem).value, Bytes{0x00});
        if (target.hasItem(FdskItem))
            EXPECT_TRUE(target.itemById(FdskItem).value.empty());
        bus.detach(other);
        bus.attach(module);
    }
}

TEST_F(TargetDeviceReadTest, ModulesOtherThanTheSeriesAreRefusedWithoutAll)
{
    // Without allDevices both non-series profiles are refused with the same message, which begins
    // with a newline, and no rows are left behind.
    for (KivoProfile profile : {KivoProfile::Unidentified, KivoProfile::MemoryFallback}) {
        SimulatedModule other(Target);
        bus.detach(module);
        bus.attach(other);
        KivoModule kivoModule(other, profile);
        try {
            device.read(bus.port(), false);
            ADD_FAILURE() << "read accepted the module";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "\nDevice is not a KNX KIVO Module 5Ax, 5Bx or 5Cx");
        }
        EXPECT_TRUE(device.getItems().empty());
        bus.detach(other);
        bus.attach(module);
    }
}

// A fault of the interface during the identification ends the read as itself: the module is
// neither refused as another maker's nor, with every device accepted, read as an unknown one.
TEST_F(TargetDeviceReadTest, InterfaceFaultDuringTheIdentificationEndsTheRead)
{
    setUpModule(KivoProfile::Module5B0);
    // Every PropertyRead fails, so identification itself cannot finish; both passes must throw the
    // link-layer text, not the refusal message the test above expects.
    failRequests(bus.interface(), apci::PropertyRead, ScriptedInterface::Failure::WriteError);
    for (const bool allDevices : {false, true}) {
        SCOPED_TRACE(allDevices ? "every device" : "the series only");
        try {
            device.read(bus.port(), allDevices);
            ADD_FAILURE() << "the read went on";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.displayText(), "vormekServices exception: Layer: Link Layer Error: Protocol Error");
        }
        EXPECT_TRUE(device.getItems().empty());
    }
    // Counted over both passes: no request with service code apci::MemoryRead | 6 reached the
    // module.
    EXPECT_EQ(received(apci::MemoryRead | 6), 0u);
}

TEST_F(TargetDeviceReadTest, VariantZeroGetsNoProductionVersionNorSecurityRequest)
{
    setUpModule(KivoProfile::Module5B0);
    device.read(bus.port(), false);
    EXPECT_EQ(received(ExtendedPropertyRead), 0u);
    EXPECT_EQ(received(ExtendedDescriptionRead), 0u);
}

// received() counts over the whole test, so 1 after the second read also proves the first read
// sent none.
TEST_F(TargetDeviceReadTest, AuthorizeOnlyWithoutProductionVersionAndWhenAsked)
{
    setUpModule(KivoProfile::Module5A0);
    device.read(bus.port(), false);
    EXPECT_EQ(received(apci::AuthorizeRequest), 0u);

    device.setAuthorize(true, KivoModule::AccessKey);
    device.read(bus.port(), false);
    EXPECT_EQ(received(apci::AuthorizeRequest), 1u);
}

TEST_F(TargetDeviceReadTest, ProductionInterfaceAuthorizesAroundTheItemsAndNeverWithAuthorize)
{
    // With production version 0x0800 and the OEM key set, the read sends no A_Authorize despite
    // setAuthorize; the module instead records authorize commands 2 then 3, and row 1
    // (Manufacturer Data) still reads the module's data.
    setUpModule(KivoProfile::Module5B01, 0x0800);
    device.setAuthorize(true, KivoModule::AccessKey);
    device.setAuthorizeKeyOemProd(KivoModule::OemKey);
    device.read(bus.port(), false);
    EXPECT_EQ(received(apci::AuthorizeRequest), 0u);
    EXPECT_EQ(kivo->authorizeCommands(), (std::vector<unsigned char>{2, 3}));
    EXPECT_EQ(device.itemAt(1).value, KivoModule::ManufacturerData);
}

TEST_F(TargetDeviceReadTest, WrongProductionKeyStopsBeforeAnyItem)
{
    setUpModule(KivoProfile::Module5B01, 0x0800);
    // A key other than the module's OEM key makes read throw, yet the rows are already listed,
    // each with an empty value and no error flag.
    device.setAuthorizeKeyOemProd(Bytes(16, 0x00));
    EXPECT_THROW(device.read(bus.port(), false), Poco::Exception);
    EXPECT_EQ(names(device), withSecurity(false));
    for (const auto& item : device.getItems()) {
        EXPECT_TRUE(item.value.empty()) << item.name;
        EXPECT_FALSE(item.hasError) << item.name;
    }
}

TEST_F(TargetDeviceReadTest, RefusedPropertyMarksItsRowOnly)
{
    setUpModule(KivoProfile::Module5A0);
    module.setPropertyDescription(0, 19, 0, 1, 0, 0);  // manufacturer data: read needs level 0
    device.read(bus.port(), false);
    // Only the refused row carries an error with text and an empty value; every other row reads
    // normally, so one refusal does not end the read.
    for (const auto& item : device.getItems()) {
        if (item.name == "Manufacturer Data") {
            EXPECT_TRUE(item.hasError);
            EXPECT_FALSE(item.errorText.empty());
            EXPECT_TRUE(item.value.empty());
        } else {
            EXPECT_FALSE(item.hasError) << item.name << ": " << item.errorText;
        }
    }
}

// Setting the address the record already has keeps what the read found out; another address
// forgets it.
TEST_F(TargetDeviceReadTest, TheSameAddressKeepsTheIdentification)
{
    setUpModule(KivoProfile::Module5A0);
    device.read(bus.port(), false);
    ASSERT_EQ(device.getState(), IdentificationState::Identified);
    device.setIndividualAddress(Target);
    EXPECT_EQ(device.getState(), IdentificationState::Identified);
    // The id and variant the read found for a Module5A0.
    EXPECT_EQ(device.getDeviceId(), 0x05A0);
    EXPECT_EQ(device.getVariant(), 1);
    device.setIndividualAddress(Target + 1);
    EXPECT_EQ(device.getState(), IdentificationState::NotRead);
    EXPECT_EQ(device.getDeviceId(), 0);
    EXPECT_EQ(device.getVariant(), 0);
}

// Production version 0x07FF is no production interface: the read sends no A_Authorize (only
// modules without production version do), the write authorises with the access key and writes
// through the property services.
TEST_F(TargetDeviceReadTest, ProductionVersion07FFWithUseAuthorizeAuthorisesOnlyTheWrite)
{
    setUpModule(KivoProfile::Module5B01, 0x07FF);
    device.setAuthorize(true, KivoModule::AccessKey);
    device.setAuthorizeKeyOemProd(KivoModule::OemKey);
    device.read(bus.port(), false);
    EXPECT_EQ(device.getProductionVersion(), 0x07FF);
    EXPECT_EQ(received(apci::AuthorizeRequest), 0u);
    EXPECT_TRUE(kivo->authorizeCommands().empty());
    EXPECT_EQ(device.itemAt(1).value, KivoModule::ManufacturerData);

    const Bytes data{0x0A, 0x0B, 0x0C, 0x0D};
    // Row 1 is Manufacturer Data; the write sends exactly one A_Authorize and lands in the
    // module's property 19, while the module records no authorize command.
    device.setItemValue(1, data);
    device.write(bus.port(), {"Manufacturer Data"}, false);
    EXPECT_EQ(received(apci::AuthorizeRequest), 1u);
    EXPECT_TRUE(kivo->authorizeCommands().empty());
    EXPECT_EQ(kivo->deviceData(19), data);
}
