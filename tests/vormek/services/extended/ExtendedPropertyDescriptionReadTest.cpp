// Extended property description read against a simulated module: by property id and by index, the
// nine description fields, and the answers that contradict the request.
#include "support/HexBytes.h"
#include "support/device/ModuleServiceTest.h"

#include "services/ExtendedPropertyDescriptionRead.h"
#include "services/ServicesException.h"

namespace talvo::test::extended {
namespace {

using vormek::services::ExtendedPropertyDescriptionRead;

constexpr unsigned short SecurityObject = 0x0011;
constexpr unsigned short FirstPid = 0x051;
constexpr unsigned short KeyPid = 0x135;
// Not set up on the module, so its description comes back with zero elements.
constexpr unsigned short MissingPid = 0x137;

class ExtendedPropertyDescriptionReadTest : public ModuleServiceTest
{
protected:
    ExtendedPropertyDescriptionReadTest()
    {
        // KeyPid gets the description read back by the first test: PDT 0x12, at most 300 elements,
        // read level 3, write level 1, and not write enabled.
        module.setExtProperty(SecurityObject, 1, FirstPid, hexBytes("01"), 1);
        module.setExtProperty(SecurityObject, 1, KeyPid, hexBytes("00 11 22 33"), 2, false);
        module.setExtPropertyDescription(SecurityObject, 1, KeyPid, 0x12, 300, 3, 1);
    }

    // Shared by the tests that make one call; the second lookup in the first test needs its own
    // service so that both outputs can be compared.
    ExtendedPropertyDescriptionRead service{servicePort()};
};

TEST_F(ExtendedPropertyDescriptionReadTest, ByIdAndByIndexGiveTheDescription)
{
    // Looked up by id, so the index 0 passed here does not select the property.
    EXPECT_TRUE(service.call(Target, SecurityObject, 1, KeyPid, 0));
    const auto byId = service.output();
    EXPECT_EQ(byId.getPropertyId(), KeyPid);
    EXPECT_EQ(byId.getPdt(), 0x12);
    EXPECT_FALSE(byId.getWriteEnabled());
    EXPECT_EQ(byId.getMaxNumberOfElements(), 300);
    EXPECT_EQ(byId.getReadLevel(), 3);
    EXPECT_EQ(byId.getWriteLevel(), 1);
    // The index comes from the module's answer, so the lookup by index below needs no assumption
    // about where KeyPid sits.
    const unsigned short index = byId.getPropertyIndex();

    ExtendedPropertyDescriptionRead byIndex(servicePort());
    // Property id 0 makes this a lookup by index, and the answer fills in the id.
    EXPECT_TRUE(byIndex.call(Target, SecurityObject, 1, 0, index));
    EXPECT_EQ(byIndex.output().getPropertyId(), KeyPid);
    EXPECT_EQ(byIndex.output().getPropertyIndex(), index);
    EXPECT_EQ(byIndex.output().getMaxNumberOfElements(), 300);
}

TEST_F(ExtendedPropertyDescriptionReadTest, DatapointTypesAndWriteEnableFromTheirBits)
{
    // The module's answer is changed before it goes out. Bytes 9 to 12 hold the main and sub
    // datapoint types as two 16-bit values.
    tamper([](CemiLData& answer) {
        const Bytes dpt = hexBytes("01 23 00 45");
        std::copy(dpt.begin(), dpt.end(), answer.tpdu.begin() + 9);
        answer.tpdu[13] = 0xC5;  // write enabled, PDT 5 (bit 6 is not part of the type)
        // The high nibble is the read level and the low nibble the write level: 0xE2 gives read
        // 0x0E and write 0x02.
        answer.tpdu[16] = 0xE2;
    });
    EXPECT_TRUE(service.call(Target, SecurityObject, 1, KeyPid, 0));
    EXPECT_EQ(service.output().getMainDpt(), 0x0123);
    EXPECT_EQ(service.output().getSubDpt(), 0x0045);
    EXPECT_TRUE(service.output().getWriteEnabled());
    EXPECT_EQ(service.output().getPdt(), 0x05);
    EXPECT_EQ(service.output().getReadLevel(), 0x0E);
    EXPECT_EQ(service.output().getWriteLevel(), 0x02);
}

TEST_F(ExtendedPropertyDescriptionReadTest, AnotherPropertyIsADeviceError)
{
    // Byte 6 is the low byte of the 12-bit property id, so 0x135 becomes 0x136 in the answer.
    tamper([](CemiLData& answer) { answer.tpdu[6] = 0x36; });
    expectServiceFailure<vormek::services::DeviceErrorException>(
        [&] { service.call(Target, SecurityObject, 1, KeyPid, 0); },
        0x2006, "Device error: PropertyId mismatch");
    EXPECT_EQ(service.output().getPropertyId(), 0x136) << "outputs stored first";

    // Byte 8 is the low byte of the property index. The lookup by index 1 then gets an answer for
    // index 2.
    tamper([](CemiLData& answer) { answer.tpdu[8] = static_cast<unsigned char>(answer.tpdu[8] + 1); });
    expectServiceFailure<vormek::services::DeviceErrorException>([&] { service.call(Target, SecurityObject, 1, 0, 1); },
                                                                 0x2006, "Device error: PropertyIndex mismatch");
}

TEST_F(ExtendedPropertyDescriptionReadTest, NoElementsIsANegativeResponse)
{
    expectServiceFailure<vormek::services::NegativeResponseException>(
        [&] { service.call(Target, SecurityObject, 1, MissingPid, 0); }, 0x200E, "Negative Response");
    // The stored maximum of 0 elements is what turns this answer into the negative response.
    EXPECT_EQ(service.output().getMaxNumberOfElements(), 0);
}

}  // namespace
}  // namespace talvo::test::extended
