// Device management services through a USB port, a simulated USB interface and its line to a
// simulated module: identify, authorise, and read and write properties and memory, connectionless
// and connection-oriented.
#include "services/AuthorizeRequest.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/MemoryRead.h"
#include "services/MemoryWrite.h"
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "services/procedures/ReadDeviceId.h"
#include "support/HexBytes.h"
#include "support/device/SimulatedModule.h"
#include "support/usb/UsbFixture.h"

namespace talvo::test {
namespace {

namespace services = vormek::services;
using Bytes = std::vector<unsigned char>;

// Individual address of the simulated module; SetUp gives it to the module, and every service call
// and the memory parent use it as the target.
constexpr unsigned short Target = 0x1105;
constexpr unsigned short MaskVersion = 0x07B0;
// Registered as the module's level-1 key in SetUp. AuthorizeRequest with this key is expected to
// be granted level 1.
constexpr unsigned int Level1Key = 0x11223344;
// Only this property gets a property description in SetUp. The second test expects a write to it
// to be refused until the connection is authorised.
constexpr unsigned char ProtectedPid = 60;
// Holds four bytes; both tests read or write it without any authorisation.
constexpr unsigned char OpenPid = 61;
// Start of eight bytes of module memory (10 to 80). The memory read and write offsets below are
// counted from here.
constexpr unsigned short MemoryAddress = 0x4000;

// GetParam() picks whether each service runs connection-oriented (true) or connectionless (false).
// INSTANTIATE_TEST_SUITE_P runs every test once in each mode.
class UsbServicesTest : public UsbFixture, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        module.setMaskVersion(MaskVersion);
        module.setKey(1, Level1Key);
        module.setProperty(0, OpenPid, hexBytes("00 01 02 03"), 2);
        module.setProperty(0, ProtectedPid, hexBytes("AA BB"), 2);
        module.setPropertyDescription(0, ProtectedPid, 0x04, 1, 15, 1);
        module.setMemory(MemoryAddress, hexBytes("10 20 30 40 50 60 70 80"));
        // The identification property is ReadDeviceId::PropertyReference followed by ten more
        // bytes. The test expects deviceId 0x0C12, the third and fourth bytes of element2.
        Bytes identification = services::procedures::ReadDeviceId::PropertyReference;
        const Bytes element2 = hexBytes("00 00 0C 12 03 00 00 00 00 00");
        identification.insert(identification.end(), element2.begin(), element2.end());
        module.setProperty(services::procedures::ReadDeviceId::IdObjectIndex,
            services::procedures::ReadDeviceId::IdPropertyId, identification, 10);
        // The module is fully configured and attached to the simulated line before the port is
        // opened, so the first service request already finds its content.
        plug(OffersCEmi).line().attach(module);
        port = openPort();
        ASSERT_TRUE(port->isOpen());
        // The manager is created only after the open port has been asserted; every service in the
        // tests takes its service port from it.
        manager = std::make_unique<services::ServicePortManager>(port, true);
    }

    void TearDown() override
    {
        // Teardown runs in reverse order of SetUp: the manager that uses the port goes before the
        // port is closed.
        manager.reset();
        port->close();
    }

    // Memory services take a DeviceService parent instead of the service port. The parent carries
    // the target address and the mode, and each call builds a fresh one.
    std::unique_ptr<services::DeviceService> memoryParent() const
    {
        auto parent = std::make_unique<services::DeviceService>(manager->getServicePort());
        parent->setIndividualAddress(Target);
        parent->setConnectionOriented(GetParam());
        return parent;
    }

    SimulatedModule module{Target};
    std::shared_ptr<vormek::access::UsbPort> port;
    std::unique_ptr<services::ServicePortManager> manager;
};

TEST_P(UsbServicesTest, IdentifiesReadsAndWritesTheModule)
{
    services::procedures::ReadDeviceId identify(manager->getServicePort());
    ASSERT_TRUE(identify.call(Target));
    EXPECT_EQ(identify.deviceId(), 0x0C12);

    services::DeviceDescriptorType0Read descriptor(manager->getServicePort());
    descriptor.setConnectionOriented(GetParam());
    ASSERT_TRUE(descriptor.call(Target));
    EXPECT_EQ(descriptor.output().getMaskVersion(), MaskVersion);

    services::PropertyValueRead read(manager->getServicePort());
    read.setConnectionOriented(GetParam());
    ASSERT_TRUE(read.call(Target, 0, OpenPid, 2, 1));
    EXPECT_EQ(read.output().getData(), hexBytes("00 01 02 03"));

    services::PropertyValueWrite write(manager->getServicePort());
    write.setConnectionOriented(GetParam());
    ASSERT_TRUE(write.call(Target, 0, OpenPid, 1, 2, hexBytes("BE EF"), true));
    // Only the last two bytes change, so the two bytes written replace the second two-byte element
    // of the property.
    EXPECT_EQ(module.getProperty(0, OpenPid), hexBytes("00 01 BE EF"));

    const auto parent = memoryParent();
    services::MemoryRead memoryRead(*parent);
    // Reading from offset 2 with length 4 covers memory bytes 2 to 5: 30 40 50 60.
    ASSERT_TRUE(memoryRead.call(Target, MemoryAddress + 2, 4));
    EXPECT_EQ(memoryRead.output().getData(), hexBytes("30 40 50 60"));
    services::MemoryWrite memoryWrite(*parent);
    ASSERT_TRUE(memoryWrite.call(Target, MemoryAddress, hexBytes("01 02 03"), false, true));
    // Three bytes are written and four are read back. The untouched fourth byte 40 shows that the
    // write stayed within its length.
    EXPECT_EQ(module.getMemory(MemoryAddress, 4), hexBytes("01 02 03 40"));
}

TEST_P(UsbServicesTest, ProtectedPropertyNeedsAnAuthorisedConnection)
{
    // The unauthorised write is tried in both modes, and both are expected to get a negative
    // response.
    services::PropertyValueWrite refused(manager->getServicePort());
    refused.setConnectionOriented(GetParam());
    EXPECT_THROW(refused.call(Target, 0, ProtectedPid, 1, 1, hexBytes("01 02"), true),
        services::NegativeResponseException);

    services::AuthorizeRequest authorize(manager->getServicePort());
    // Authorisation and the write that follows are forced to connection-oriented whatever the
    // parameter, so the granted level and the write share one connection.
    authorize.setConnectionOriented(true);
    ASSERT_TRUE(authorize.call(Target, Level1Key));
    EXPECT_EQ(authorize.output().getLevel(), 1);
    services::PropertyValueWrite write(manager->getServicePort());
    write.setConnectionOriented(true);
    ASSERT_TRUE(write.call(Target, 0, ProtectedPid, 1, 1, hexBytes("01 02"), true));
    EXPECT_EQ(module.getProperty(0, ProtectedPid), hexBytes("01 02"));
}

INSTANTIATE_TEST_SUITE_P(Modes, UsbServicesTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ConnectionOriented" : "Connectionless"; });

}  // namespace
}  // namespace talvo::test
