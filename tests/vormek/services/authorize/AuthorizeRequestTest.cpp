/*
 * Tests the AuthorizeRequest service against the fixture's simulated module, whose keys grant
 * levels 1 and 3. The parameterized tests run each case connectionless and connection-oriented.
 * They check the granted level, the request bytes, and whether a connection was opened. The plain
 * tests cover a rewritten answer level, a refused address, a dropped answer and a device absent
 * from the bus.
 */
#include "AuthorizeFixture.h"

#include "services/AuthorizeRequest.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

namespace talvo::test::authorize {
namespace {

using vormek::services::AuthorizeRequest;
namespace serviceKeys = vormek::services::keys;

class AuthorizeRequestModeTest : public AuthorizeServicesModeTest
{
};

TEST_P(AuthorizeRequestModeTest, AuthorizeGrantsTheBestLevelWhoseKeyMatches)
{
    struct Case
    {
        unsigned int key;
        unsigned char level;
    };
    // A key that matches no stored key, 0 included, still succeeds and yields FreeLevel 15.
    const Case cases[] = {{Level1Key, 1}, {Level3Key, 3}, {0x01020304, FreeLevel}, {0, FreeLevel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A fresh service is built for each case. The module's connection level is checked only in
        // connection-oriented mode.
        AuthorizeRequest authorize(servicePort());
        authorize.setConnectionOriented(GetParam());
        EXPECT_TRUE(authorize.call(Target, c.key));
        EXPECT_EQ(authorize.output().getLevel(), c.level);
        EXPECT_EQ(authorize.getProperty(serviceKeys::ServiceErrorCode).convert<int>(), 0);
        if (GetParam()) {
            EXPECT_EQ(module.getConnectionLevel(), c.level);
        }
    }
    // The journal covers every pass of the loop, so one Connect in any pass makes this true.
    EXPECT_EQ(sawConnect(), GetParam());
}

TEST_P(AuthorizeRequestModeTest, AuthorizeRequestCarriesAReservedByteAndTheKeyMostSignificantFirst)
{
    AuthorizeRequest authorize(servicePort());
    authorize.setConnectionOriented(GetParam());
    authorize.call(Target, Level3Key);

    const auto authorizations = requests(apci::AuthorizeRequest);
    ASSERT_EQ(authorizations.size(), 1u);
    const Bytes& request = authorizations[0].tpdu;
    EXPECT_EQ(tpdu::apciOf(request), apci::AuthorizeRequest);
    // After TPCI and APCI come a reserved 0x00 and the key with its most significant byte first,
    // so 0xAABBCCDD becomes AA BB CC DD.
    EXPECT_EQ(Bytes(request.begin() + 2, request.end()), (Bytes{0x00, 0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(tpdu::isConnectedData(request), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, AuthorizeRequestModeTest, ::testing::Bool(), connectionModeName);

TEST_F(AuthorizeServicesTest, AuthorizeSucceedsWhateverLevelTheDeviceAnswers)
{
    // The level is the answer's last byte; 0xFF is reported as it is rather than failing the call.
    rewriteAnswers(apci::AuthorizeResponse, [](Bytes& tpdu) { tpdu.back() = 0xFF; });
    AuthorizeRequest authorize(servicePort());
    EXPECT_TRUE(authorize.call(Target, Level1Key));
    EXPECT_EQ(authorize.output().getLevel(), 0xFF);
}

TEST_F(AuthorizeServicesTest, AuthorizeToAddressZeroIsRefusedBeforeAnythingIsSent)
{
    AuthorizeRequest authorize(servicePort());
    expectServiceFailure<vormek::services::InvalidInputParameterException>(
        [&] { authorize.call(0, Level1Key); }, 0x2005, "Invalid input parameter: input.IndividualAddress");
    EXPECT_EQ(authorize.getProperty(serviceKeys::ServiceErrorCode).convert<int>(), 0x2005);
    // An empty journal shows the refusal came before any frame reached the module.
    EXPECT_TRUE(module.getJournal().empty());
}

TEST_F(AuthorizeServicesTest, AuthorizeWithoutAnswerTimesOut)
{
    Faults faults;
    // One answer is dropped. With a 200 timeout, the call fails with 0x2004 and leaves OutputLevel
    // empty.
    faults.dropAnswers = 1;
    module.setFaults(faults);
    AuthorizeRequest authorize(servicePort());
    authorize.setProperty(serviceKeys::InputTimeout, 200u);
    expectServiceFailure<vormek::services::ResponseTimeoutException>([&] { authorize.call(Target, Level1Key); }, 0x2004,
                                                             "No response from device");
    EXPECT_EQ(authorize.getProperty(serviceKeys::ServiceErrorCode).convert<int>(), 0x2004);
    EXPECT_TRUE(authorize.getProperty(serviceKeys::OutputLevel).isEmpty());
}

TEST_F(AuthorizeServicesTest, AuthorizeToAnAbsentDeviceReportsTheNegativeConfirmation)
{
    AuthorizeRequest authorize(servicePort());
    authorize.setProperty(serviceKeys::InputTimeout, 200u);
    // An absent device gives the same code 0x2004 as a timeout, but as a NegativeConfirmException
    // whose text names the negative L_Data.con.
    expectServiceFailure<vormek::services::NegativeConfirmException>(
        [&] { authorize.call(NoDevice, Level1Key); }, 0x2004,
        "No response from device (received negative L_Data.con)");
}

}  // namespace
}  // namespace talvo::test::authorize
