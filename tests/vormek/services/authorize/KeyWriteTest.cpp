/*
 * Tests KeyWrite against the simulated module. On a connection authorized at level 1, it sets the
 * level-2 key, and that key then authorizes. Without authorization the write is refused in both
 * modes. An answer naming another level fails as a device error. The output level reports the
 * level answered, or 0xFF when the write is refused.
 */
#include "AuthorizeFixture.h"

#include "services/AuthorizeRequest.h"
#include "services/KeyWrite.h"
#include "services/ServicesException.h"

namespace talvo::test::authorize {
namespace {

using vormek::services::AuthorizeRequest;
using vormek::services::KeyWrite;

constexpr unsigned int NewKey = 0x55667788;

class KeyWriteModeTest : public AuthorizeServicesModeTest
{
};

TEST_F(AuthorizeServicesTest, KeyWriteOnAnAuthorisedConnectionSetsTheKeyOfTheLevel)
{
    AuthorizeRequest authorize(servicePort());
    authorize.setConnectionOriented(true);
    // Authorization on the connection must come first; without it the write is refused, as
    // KeyWriteWithoutAuthorisationIsRefused shows.
    ASSERT_TRUE(authorize.call(Target, Level1Key));
    ASSERT_EQ(authorize.output().getLevel(), 1);

    KeyWrite write(servicePort());
    write.setConnectionOriented(true);
    EXPECT_TRUE(write.call(Target, 2, NewKey));
    EXPECT_EQ(write.output().getLevel(), 2);
    EXPECT_EQ(module.getKey(2), NewKey);

    const auto writes = requests(apci::KeyWrite);
    ASSERT_EQ(writes.size(), 1u);
    // The payload is the level byte, then the key with its most significant byte first: level 2
    // and 0x55667788 give 02 55 66 77 88.
    EXPECT_EQ(Bytes(writes[0].tpdu.begin() + 2, writes[0].tpdu.end()), (Bytes{0x02, 0x55, 0x66, 0x77, 0x88}));

    // The new key now grants its level.
    EXPECT_TRUE(authorize.call(Target, NewKey));
    EXPECT_EQ(authorize.output().getLevel(), 2);
}

TEST_P(KeyWriteModeTest, KeyWriteWithoutAuthorisationIsRefused)
{
    KeyWrite write(servicePort());
    write.setConnectionOriented(GetParam());
    expectServiceFailure<vormek::services::NegativeResponseException>([&] { write.call(Target, 2, NewKey); }, 0x200E,
                                                              "Negative Response");
    EXPECT_EQ(write.output().getLevel(), 0xFF);
    // The fixture sets keys only for levels 1 and 3, so level 2 still reads 0.
    EXPECT_EQ(module.getKey(2), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, KeyWriteModeTest, ::testing::Bool(), connectionModeName);

TEST_F(AuthorizeServicesTest, KeyWriteAnsweredForAnotherLevelFails)
{
    // Sets the level byte of the key answer to 3 while level 2 was asked for.
    rewriteAnswers(apci::KeyResponse, [](Bytes& tpdu) { tpdu.back() = 3; });
    AuthorizeRequest authorize(servicePort());
    authorize.setConnectionOriented(true);
    ASSERT_TRUE(authorize.call(Target, Level1Key));

    KeyWrite write(servicePort());
    write.setConnectionOriented(true);
    expectServiceFailure<vormek::services::DeviceErrorException>([&] { write.call(Target, 2, NewKey); }, 0x2006,
                                                         "Device error: Access level mismatch");
    // The output still carries the level the device answered.
    EXPECT_EQ(write.output().getLevel(), 3);
}

}  // namespace
}  // namespace talvo::test::authorize
