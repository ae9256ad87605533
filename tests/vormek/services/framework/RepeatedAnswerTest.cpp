// A device that repeats its previous answer ahead of the confirmation of the next request (its
// T_ACK on a connection, the L_Data.con without one): the repetition is never taken for the
// answer of the request, however well it matches. The answer after the confirmation is.
#include "services/AuthorizeRequest.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "support/HexBytes.h"
#include "support/device/ModuleServiceTest.h"

namespace talvo::test {
namespace {

namespace services = vormek::services;

constexpr unsigned char Pid = 61;
constexpr unsigned int Level1Key = 0x11223344;

class RepeatedAnswerTest : public ModuleServiceTest, public ::testing::WithParamInterface<bool>
{
protected:
    RepeatedAnswerTest() { module.setKey(1, Level1Key); }

    // From now on the module's previous answer comes once more ahead of each confirmation.
    void repeatAnswers()
    {
        if (GetParam())
            changeFaults([](Faults& faults) { faults.repeatAnswers = true; });
        else
            repeatAnswersAheadOfConfirmations();
    }
    template <typename S>
    void setMode(S& service) const
    {
        service.setConnectionOriented(GetParam());
    }
};

// The previous read's answer carries the value about to be written: taken for the echo, the write
// would be reported done while the device refused it and holds another value.
TEST_P(RepeatedAnswerTest, CheckedWriteTakesOnlyItsOwnEcho)
{
    module.setProperty(0, Pid, hexBytes("AA"), 1);
    services::PropertyValueRead read(servicePort());
    setMode(read);
    ASSERT_TRUE(read.call(Target, 0, Pid, 1, 1));
    ASSERT_EQ(read.output().getData(), hexBytes("AA"));

    module.setProperty(0, Pid, hexBytes("BB"), 1, false);
    repeatAnswers();
    services::PropertyValueWrite write(servicePort());
    setMode(write);
    expectServiceFailure<services::NegativeResponseException>(
        [&] { write.call(Target, 0, Pid, 1, 1, hexBytes("AA"), true); }, 0x200E, "Negative Response");
    EXPECT_EQ(module.getProperty(0, Pid), hexBytes("BB"));

    // A write the device takes is answered with its own echo after the repetition of the refusal.
    module.setProperty(0, Pid, hexBytes("BB"), 1, true);
    ASSERT_TRUE(write.call(Target, 0, Pid, 1, 1, hexBytes("CC"), true));
    EXPECT_EQ(value<Bytes>(write, services::keys::OutputData), hexBytes("CC"));
    EXPECT_EQ(module.getProperty(0, Pid), hexBytes("CC"));
}

// The first authorisation's level, repeated, must not become the level of the second one.
TEST_P(RepeatedAnswerTest, AuthorizeTakesOnlyItsOwnLevel)
{
    services::AuthorizeRequest authorize(servicePort());
    setMode(authorize);
    ASSERT_TRUE(authorize.call(Target, Level1Key));
    ASSERT_EQ(authorize.output().getLevel(), 1);

    repeatAnswers();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(authorize.call(Target, 0x01020304));
        EXPECT_EQ(authorize.output().getLevel(), 15);
        ASSERT_TRUE(authorize.call(Target, Level1Key));
        EXPECT_EQ(authorize.output().getLevel(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RepeatedAnswerTest, ::testing::Bool(), connectionModeName);

// A negative L_Data.con confirms the request as much as a positive one: what came before it is
// dropped, the answer after it is taken, and without one the request ends as negatively confirmed.
TEST_F(ModuleServiceTest, AnswerBeforeANegativeConfirmationIsNotTaken)
{
    services::DeviceDescriptorType0Read descriptor(servicePort());
    ASSERT_TRUE(descriptor.call(Target));
    ASSERT_EQ(descriptor.output().getMaskVersion(), 0x07B0);

    module.setMaskVersion(0x0705);
    changeFaults([](Faults& faults) { faults.refuseLinkAck = true; });
    repeatAnswersAheadOfConfirmations();
    ASSERT_TRUE(descriptor.call(Target));
    EXPECT_EQ(descriptor.output().getMaskVersion(), 0x0705);

    changeFaults([](Faults& faults) { faults.dropAnswers = Faults::Always; });
    descriptor.setProperty(services::keys::InputTimeout, 200U);
    expectServiceFailure<services::NegativeConfirmException>(
        [&] { descriptor.call(Target); }, 0x2004, "No response from device (received negative L_Data.con)");
}

}  // namespace
}  // namespace talvo::test
