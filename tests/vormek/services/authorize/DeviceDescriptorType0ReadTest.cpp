/*
 * Tests DeviceDescriptorType0Read against the simulated module. It must read the mask version in
 * both connection modes and fail with a set code and text on answers of the wrong type or length.
 * It must ignore another device's answer while it waits, inherit port and inputs when built from a
 * parent service, and fail without a port. Answers are altered in flight through rewriteAnswers or
 * the module's fault hooks.
 */
#include "AuthorizeFixture.h"

#include "services/AuthorizeRequest.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

namespace talvo::test::authorize {
namespace {

using vormek::services::DeviceDescriptorType0Read;
namespace serviceKeys = vormek::services::keys;

class DescriptorReadModeTest : public AuthorizeServicesModeTest
{
};

TEST_P(DescriptorReadModeTest, ReadsTheMaskVersionAndKeepsTheProtectedValueAsItIs)
{
    // 0xFFFF must come back unchanged, like any other mask version.
    for (const unsigned short maskVersion : {MaskVersion, static_cast<unsigned short>(0xFFFF)}) {
        SCOPED_TRACE(maskVersion);
        module.setMaskVersion(maskVersion);
        DeviceDescriptorType0Read read(servicePort());
        read.setConnectionOriented(GetParam());
        EXPECT_TRUE(read.call(Target));
        EXPECT_EQ(read.output().getMaskVersion(), maskVersion);
    }
    // Filtered through apci::ServiceMask; one request per loop pass gives two.
    const auto reads = requests(apci::DescriptorRead, apci::ServiceMask);
    ASSERT_EQ(reads.size(), 2u);
    const Bytes& request = reads[0].tpdu;
    EXPECT_EQ(request.size(), 2u);  // TPCI and APCI, no payload
    EXPECT_EQ(tpdu::apciOf(request), apci::DescriptorRead);  // descriptor type 0
    EXPECT_EQ(tpdu::isConnectedData(request), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, DescriptorReadModeTest, ::testing::Bool(), connectionModeName);

// Answers rewritten on their way from the module; their failure class, code and display text.
TEST_F(AuthorizeServicesTest, DescriptorAnswersThatContradictTheRequestFail)
{
    struct Case
    {
        const char* name;
        unsigned char type;
        Bytes descriptor;
        int code;
        std::string text;
        bool negative;
    };
    // Type 0x3F is reported as a negative response with 0x200E. A type other than 0, or a
    // descriptor that is not two bytes long, is a device error with 0x2006.
    const Case cases[] = {
        {"error type", 0x3F, {}, 0x200E, "Negative Response: Get DeviceDescriptorType::Error", true},
        {"type 1", 0x01, {0x07, 0xB0}, 0x2006, "Device error: DeviceDescriptorType mismatch", false},
        {"one byte", 0x00, {0x07}, 0x2006, "Device error: DeviceDescriptor is invalid", false},
        {"no byte", 0x00, {}, 0x2006, "Device error: DeviceDescriptor is invalid", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rewriteAnswers(
            apci::DescriptorResponse,
            [c](Bytes& tpdu) {
                // Keeps only TPCI and APCI, puts the case's type into the low six bits of the APCI
                // byte, and appends the case's bytes. For "one byte" this gives type 0 with 0x07
                // alone, one byte short of a mask version.
                tpdu.resize(2);
                tpdu[1] = static_cast<unsigned char>((tpdu[1] & 0xC0) | c.type);
                tpdu.insert(tpdu.end(), c.descriptor.begin(), c.descriptor.end());
            },
            apci::ServiceMask);
        DeviceDescriptorType0Read read(servicePort());
        const auto run = [&] { read.call(Target); };
        if (c.negative)
            expectServiceFailure<vormek::services::NegativeResponseException>(run, c.code, c.text);
        else
            expectServiceFailure<vormek::services::DeviceErrorException>(run, c.code, c.text);
        EXPECT_EQ(read.getProperty(serviceKeys::ServiceErrorCode).convert<int>(), c.code);
        // A failed read leaves the mask version output empty.
        EXPECT_TRUE(read.getProperty(serviceKeys::OutputMaskVersion).isEmpty());
    }
}

TEST_F(AuthorizeServicesTest, DescriptorAnswerOfAnotherDeviceDoesNotEndTheWait)
{
    // Just before the module's own answer leaves, another device answers with its descriptor.
    Faults faults;
    // Runs as the module's answer is about to go out, and first injects an indication from
    // OtherDevice that carries a different descriptor.
    faults.tamperAnswer = [this](Bytes&) {
        bus.inject(CemiLData::make(CemiLData::Indication, OtherDevice, bus.getInterfaceAddress(), false,
                                   tpdu::apdu(apci::DescriptorResponse, {0x12, 0x34}))
                       .encode());
        return true;
    };
    module.setFaults(faults);

    DeviceDescriptorType0Read read(servicePort());
    EXPECT_TRUE(read.call(Target));
    EXPECT_EQ(read.output().getMaskVersion(), MaskVersion);

    // The port was indeed handed the other device's answer first.
    std::vector<unsigned short> answerSources;
    // Collects, in arrival order, the sources of the descriptor indications the interface
    // received.
    for (const auto& entry : bus.interface().getJournal()) {
        const auto frame = CemiLData::parse(entry.bytes);
        if (!entry.request && frame && frame->messageCode == CemiLData::Indication
            && (tpdu::apciOf(frame->tpdu) & apci::ServiceMask) == apci::DescriptorResponse)
            answerSources.push_back(frame->source);
    }
    EXPECT_EQ(answerSources, (std::vector<unsigned short>{OtherDevice, Target}));
}

TEST_F(AuthorizeServicesTest, DescriptorReadAsChildTakesTheParentsPortAndInputs)
{
    vormek::services::AuthorizeRequest parent(servicePort());
    parent.setIndividualAddress(Target);
    parent.setConnectionOriented(true);
    parent.setProperty(serviceKeys::InputTimeout, 2500u);

    // Built from the parent, the child takes its port, address, timeout and connection mode, yet
    // keeps its own service type.
    DeviceDescriptorType0Read child(parent);
    EXPECT_EQ(child.getProperty(serviceKeys::ServiceType).toString(), "DeviceDescriptorType0Read");
    EXPECT_EQ(child.servicePortPtr(), parent.servicePortPtr());
    EXPECT_EQ(child.getIndividualAddress(), Target);
    EXPECT_EQ(child.getTimeout(), 2500u);
    EXPECT_TRUE(child.isConnectionOriented());

    // run() works from the inherited inputs and, being connection-oriented, opens a connection.
    EXPECT_TRUE(child.run());
    EXPECT_EQ(child.output().getMaskVersion(), MaskVersion);
    EXPECT_TRUE(sawConnect());
}

TEST_F(AuthorizeServicesTest, DescriptorReadWithoutPortFailsOnThePort)
{
    // The constructor accepts the null port; the 0x2002 failure comes only from the call.
    DeviceDescriptorType0Read read(nullptr);
    expectServiceFailure<vormek::services::ServicePortNotSetException>([&] { read.call(Target); }, 0x2002,
                                                                 "Service port not set");
}

}  // namespace
}  // namespace talvo::test::authorize
