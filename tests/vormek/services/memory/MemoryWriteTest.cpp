// Memory write against a simulated module, connectionless and connection-oriented: the write with
// its read-back, the device's verify mode, the verify switches, and every kind of wrong answer with
// its exception and code.
#include "MemoryFixture.h"

#include "services/MemoryWrite.h"
#include "services/ServicesException.h"
#include "support/ScriptedInterface.h"

namespace talvo::test::memory {
namespace {

using vormek::services::DeviceErrorException;
using vormek::services::MemoryWrite;
using vormek::services::NegativeConfirmException;
using vormek::services::NegativeResponseException;
using vormek::services::WriteOutcomeUnknownException;

// Three bytes, so the write's and the read-back's APCI carry count 3.
const Bytes Written = hexBytes("AA BB CC");

class MemoryWriteModeTest : public MemoryTest, public ::testing::WithParamInterface<bool>
{
public:
    // Each MemoryWrite built from the parent inherits this connection mode.
    MemoryWriteModeTest() { parent->setConnectionOriented(GetParam()); }

    // The write carries the count in its APCI, the address and the bytes.
    void expectOneWrite(unsigned short address, const Bytes& data) const
    {
        // Checks exactly one write request, sent to Target in the mode asked for.
        const auto writes = requests(apci::MemoryWrite, apci::ServiceMask);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].destination, Target);
        // The byte count sits in the low bits of the APCI.
        EXPECT_EQ(tpdu::apciOf(writes[0].tpdu), apci::MemoryWrite | data.size());
        // The expected payload is the address high byte first, then the data: Block + 1 = 0x0101
        // with Written gives 01 01 AA BB CC.
        Bytes payload{static_cast<unsigned char>(address >> 8), static_cast<unsigned char>(address)};
        payload.insert(payload.end(), data.begin(), data.end());
        EXPECT_EQ(Bytes(writes[0].tpdu.begin() + 2, writes[0].tpdu.end()), payload);
        EXPECT_EQ(tpdu::isConnectedData(writes[0].tpdu), GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, MemoryWriteModeTest, ::testing::Bool(), connectionModeName);

// Writing at Block + 1 replaces the bytes 11 12 13 and leaves 10 and 14 around them; one read of
// count 3 at 01 01 follows, and its answer fills the outputs.
TEST_P(MemoryWriteModeTest, WriteIsReadBackAndCompared)
{
    MemoryWrite write(*parent);
    EXPECT_TRUE(write.call(Target, Block + 1, Written, false, true));

    EXPECT_EQ(module.getMemory(Block, 5), hexBytes("10 AA BB CC 14"));
    expectOneWrite(Block + 1, Written);
    const auto reads = requests(apci::MemoryRead, apci::ServiceMask);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(tpdu::apciOf(reads[0].tpdu), apci::MemoryRead | 3);
    EXPECT_EQ(Bytes(reads[0].tpdu.begin() + 2, reads[0].tpdu.end()), hexBytes("01 01"));

    EXPECT_EQ(write.output().getNumber(), 3);
    EXPECT_EQ(write.output().getData(), Written);
    EXPECT_EQ(value<unsigned int>(write, serviceKeys::OutputAddress), Block + 1u);
}

// With the read-back off, the write ends at its confirmation. The module may still be handling the
// telegram, so the test waits for it to go idle before reading memory.
TEST_P(MemoryWriteModeTest, WithoutVerifyingTheWriteEndsAtItsConfirmation)
{
    MemoryWrite write(*parent);
    write.setProperty(serviceKeys::InputVerifyPrincipleWritting, false);
    EXPECT_TRUE(write.call(Target, Block, Written, false, true));
    EXPECT_FALSE(value<bool>(write, serviceKeys::InputVerifyPrincipleWritting));

    ASSERT_TRUE(module.waitIdle());
    expectOneWrite(Block, Written);
    EXPECT_TRUE(requests(apci::MemoryRead, apci::ServiceMask).empty());
    EXPECT_EQ(module.getMemory(Block, 3), Written);
    // No answer came, so "output.Number" is never set.
    EXPECT_TRUE(write.getProperty(serviceKeys::OutputNumber).isEmpty());
}

// The device in verify mode answers the write itself, so no read follows; its answer fills the
// outputs.
TEST_P(MemoryWriteModeTest, VerifyModeTakesTheDevicesAnswer)
{
    module.setVerifyMode(true);
    MemoryWrite write(*parent);
    EXPECT_TRUE(write.call(Target, Block, Written, true, true));

    expectOneWrite(Block, Written);
    EXPECT_TRUE(requests(apci::MemoryRead, apci::ServiceMask).empty());
    EXPECT_EQ(write.output().getNumber(), 3);
    EXPECT_EQ(write.output().getData(), Written);
}

// Like the read's table, plus the device's verify mode, which is also passed to call().
struct WrongAnswer
{
    const char* name;
    bool verifyMode;
    std::function<void(MemoryTest&)> fault;
    std::string message;  // of the DeviceErrorException
    Bytes data;           // "output.Data" afterwards
};

TEST_P(MemoryWriteModeTest, WrongAnswersAreDeviceErrorsWithTheAnswerKept)
{
    // Wraps a change of the module's faults as a table fault.
    const auto fault = [](std::function<void(Faults&)> change) {
        return [change](MemoryTest& test) { test.changeFaults(change); };
    };
    const auto wrongCount = fault([](Faults& f) { f.wrongCount = true; });
    const auto wrongData = fault([](Faults& f) { f.wrongData = true; });
    const auto longer = fault([](Faults& f) { f.memoryLengthMismatch = true; });
    // Flips bit 0x40 of the answer's low address byte: 0x0100 becomes 0x0140.
    const auto otherAddress = [](MemoryTest& test) { test.tamperAnswers([](Bytes& tpdu) { tpdu[3] ^= 0x40; }); };
    // The read-back rows fail on the read's own checks, and their messages are the same as in the
    // read tests. In verify mode the write checks the answer: a count mismatch names both counts,
    // and one extra byte is reported as a data mismatch instead of a length mismatch.
    const WrongAnswer cases[] = {
        // Read-back: the read's own checks end the write.
        {"read-back, count one more", false, wrongCount, "Number mismatch", Written},
        {"read-back, other address", false, otherAddress, "Address mismatch", Written},
        {"read-back, one byte more than the count", false, longer, "Data length mismatch, get: 4 expected: 3",
         hexBytes("AA BB CC 00")},
        {"read-back, other bytes", false, wrongData, "Data mismatch, get: 55 44 33 expected: AA BB CC",
         hexBytes("55 44 33")},
        // Verify mode: the write's checks of the answer.
        {"verify mode, count one more", true, wrongCount, "Number mismatch, get: 4 expected: 3", Written},
        {"verify mode, other address", true, otherAddress, "Address mismatch", Written},
        {"verify mode, one byte more than the count", true, longer, "Data mismatch, get: AA BB CC 00 expected: AA BB CC",
         hexBytes("AA BB CC 00")},
        {"verify mode, other bytes", true, wrongData, "Data mismatch, get: 55 44 33 expected: AA BB CC",
         hexBytes("55 44 33")},
    };
    for (const WrongAnswer& c : cases) {
        SCOPED_TRACE(c.name);
        module.setFaults(Faults());
        // The module's mode and the call's flag are set the same in every row.
        module.setVerifyMode(c.verifyMode);
        c.fault(*this);
        MemoryWrite write(*parent);
        expectServiceFailure<DeviceErrorException>(
            [&] { write.call(Target, Block, Written, c.verifyMode, true); }, 0x2006,
            "Device error: " + c.message);
        // The answer's bytes stay in the output even when they were refused.
        EXPECT_EQ(write.output().getData(), c.data);
        EXPECT_EQ(errorCode(write), 0x2006u);
    }
}

// With secret data on, a mismatch reports only the byte counts, never the bytes themselves, in
// both the read-back and the verify mode.
TEST_P(MemoryWriteModeTest, SecretDataMismatchNamesOnlyTheByteCounts)
{
    const struct
    {
        const char* name;
        bool verifyMode;
        std::function<void(Faults&)> fault;
        std::string message;
    } cases[] = {
        {"read-back, other bytes", false, [](Faults& f) { f.wrongData = true; },
         "Device error: Data mismatch, get: 3 bytes expected: 3 bytes"},
        {"verify mode, one byte more", true, [](Faults& f) { f.memoryLengthMismatch = true; },
         "Device error: Data mismatch, get: 4 bytes expected: 3 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        module.setFaults(Faults());
        module.setVerifyMode(c.verifyMode);
        changeFaults(c.fault);
        MemoryWrite write(*parent);
        write.setSecretData(true);
        expectServiceFailure<DeviceErrorException>([&] { write.call(Target, Block, Written, c.verifyMode, true); },
                                                   0x2006, c.message);
    }
}

// With verify mode on and the data check off, wrong bytes, a wrong count and an extra byte all
// pass. Only the address still fails: flipping bit 0 of the high byte turns 0x0100 into 0x0000.
TEST_P(MemoryWriteModeTest, VerifyModeWithoutDataCheckLooksOnlyAtCountZeroAndAddress)
{
    module.setVerifyMode(true);
    for (const auto& change : std::vector<std::function<void(Faults&)>>{
             [](Faults& f) { f.wrongData = true; }, [](Faults& f) { f.wrongCount = true; },
             [](Faults& f) { f.memoryLengthMismatch = true; }}) {
        module.setFaults(Faults());
        changeFaults(change);
        MemoryWrite write(*parent);
        EXPECT_TRUE(write.call(Target, Block, Written, true, false));
    }

    module.setFaults(Faults());
    tamperAnswers([](Bytes& tpdu) { tpdu[2] ^= 0x01; });
    MemoryWrite write(*parent);
    expectServiceFailure<DeviceErrorException>([&] { write.call(Target, Block, Written, true, false); }, 0x2006,
                                               "Device error: Address mismatch");
}

TEST_P(MemoryWriteModeTest, RefusedAccessIsANegativeResponse)
{
    // Verify mode: the device answers the refused write with count 0.
    module.setVerifyMode(true);
    // This access setting makes the module refuse the write; it answers in verify mode with count
    // 0, and its memory stays 10 11 12.
    module.setMemoryAccess(15, 0);
    MemoryWrite verified(*parent);
    expectServiceFailure<NegativeResponseException>([&] { verified.call(Target, Block, Written, true, true); }, 0x200E,
                                                    "Negative Response:  (e.g. Memory access denied)");
    EXPECT_EQ(verified.output().getNumber(), 0);
    EXPECT_EQ(module.getMemory(Block, 3), hexBytes("10 11 12"));

    // Read-back refused.
    module.setVerifyMode(false);
    // This setting lets the write through but refuses the read-back, which ends as a
    // NegativeResponseException with code 0x200E and number 0.
    module.setMemoryAccess(0, 15);
    MemoryWrite readBack(*parent);
    expectServiceFailure<NegativeResponseException>([&] { readBack.call(Target, Block, Written, false, true); }, 0x200E,
                                                    "Negative Response:  (e.g. Memory access denied)");
    EXPECT_EQ(readBack.output().getNumber(), 0);
    EXPECT_EQ(errorCode(readBack), 0x200Eu);
}

// A negative confirmation says that the interface got no acknowledgement on the line, not that the
// device did not take the write: here the module takes every telegram and its acknowledgements are
// lost. Where the caller asked for a read-back, it runs and decides: the bytes read back make the
// write done, other bytes make it not done; without a read-back, without a comparison of the bytes,
// or with a read-back that goes unanswered, the outcome stays unknown.
TEST_F(MemoryTest, NegativelyConfirmedWriteIsDecidedByItsReadBack)
{
    // The shared text for every row whose write outcome stays unknown, code 0x2011.
    const std::string unknown = "Outcome unknown, the write may have reached the device: No response from device "
                                "(received negative L_Data.con)";
    // In the "other bytes read back" row, the access set up refuses the write, so the read-back
    // returns the old 10 11 12 and the write fails with a data mismatch.
    const struct
    {
        const char* name;
        bool readBack;
        bool compare;
        std::function<void()> setUp;
        // The expected code is 0 when the write is done, and "service.error_code" must match it.
        int code;  // 0: written
        std::string text;
        Bytes memory;  // the module's bytes afterwards
    } cases[] = {
        {"without read-back", false, true, {}, 0x2011, unknown, Written},
        {"bytes read back", true, true, {}, 0, "", Written},
        {"other bytes read back", true, true,
         [this] { module.setMemoryAccess(15, 0); }, 0x2006,
         "Device error: Data mismatch, get: 10 11 12 expected: AA BB CC", hexBytes("10 11 12")},
        {"read-back not compared", true, false, {}, 0x2011, unknown, Written},
        {"read-back unanswered", true, true,
         [this] {
             shortenResponseWait();
             changeFaults([](Faults& f) { f.dropAnswers = Faults::Always; });
         },
         0x2011, unknown, Written},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        module.setFaults(Faults());
        // Clears the journal so the count of reads checked at the end is only this row's.
        module.clearJournal();
        // Restores the access and the memory, since a row's setUp may have limited access and a
        // write may have changed the bytes.
        module.setMemoryAccess(15, 15);
        module.setMemory(Block, hexBytes("10 11 12"));
        // Every row runs with negative confirmations.
        changeFaults([](Faults& f) { f.refuseLinkAck = true; });
        if (c.setUp)
            c.setUp();
        MemoryWrite write(*parent);
        // The read-back switch comes from the row; the compare switch goes to call().
        write.setProperty(serviceKeys::InputVerifyPrincipleWritting, c.readBack);
        const ServiceOutcome outcome = outcomeOf([&] { write.call(Target, Block, Written, false, c.compare); });
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(errorCode(write), static_cast<unsigned int>(c.code));
        ASSERT_TRUE(module.waitIdle());
        EXPECT_EQ(module.getMemory(Block, 3), c.memory);
        // The read-back is sent whenever it is on, even when its bytes are not compared.
        EXPECT_EQ(requests(apci::MemoryRead, apci::ServiceMask).size(), c.readBack ? 1u : 0u);
    }
}

// A write whose answer never comes went out all the same: the device may hold the bytes (here it
// does), so the write is told neither as done nor as not done.
TEST_F(MemoryTest, UnansweredWriteLeavesItsOutcomeUnknown)
{
    shortenResponseWait();
    // Every answer is dropped, but the write still reaches the module.
    changeFaults([](Faults& f) { f.dropAnswers = Faults::Always; });
    const std::string unknown = "Outcome unknown, the write may have reached the device: No response from device";

    // The read-back is not answered.
    MemoryWrite readBack(*parent);
    expectServiceFailure<WriteOutcomeUnknownException>([&] { readBack.call(Target, Block, Written, false, true); },
                                                       0x2011, unknown);
    // The write reached the memory, yet without an answer the service reports its outcome as
    // unknown.
    EXPECT_EQ(module.getMemory(Block, 3), Written);

    // The device in verify mode does not answer.
    module.setVerifyMode(true);
    MemoryWrite verified(*parent);
    expectServiceFailure<WriteOutcomeUnknownException>([&] { verified.call(Target, Block, Written, true, true); },
                                                       0x2011, unknown);

    // The read-back's request is confirmed negatively: that says nothing of the write, which the
    // device had taken (its confirmation was positive).
    module.setVerifyMode(false);
    // Makes only the read-back's confirmations negative, by setting the low bit of control1; the
    // write's confirmation stays positive.
    bus.interface().setTamper([](const Bytes& request, std::vector<ScriptedInterface::Answer>& answers) {
        const auto telegram = CemiLData::parse(request);
        // Any other telegram, including the write, is left unchanged.
        if (!telegram || (tpdu::apciOf(telegram->tpdu) & apci::ServiceMask) != apci::MemoryRead)
            return;
        for (ScriptedInterface::Answer& answer : answers) {
            auto confirmation = CemiLData::parse(answer.bytes);
            confirmation->control1 |= 0x01;
            answer.bytes = confirmation->encode();
        }
    });
    MemoryWrite refusedReadBack(*parent);
    // A negative confirmation of the read-back leaves the write's outcome unknown, with the
    // negative L_Data.con named in the text.
    expectServiceFailure<WriteOutcomeUnknownException>(
        [&] { refusedReadBack.call(Target, Block, Written, false, true); }, 0x2011,
        "Outcome unknown, the write may have reached the device: No response from device (received negative "
        "L_Data.con)");
    // Ends the tampering.
    bus.interface().setTamper({});
}

}  // namespace
}  // namespace talvo::test::memory
