// Memory read against a simulated module, connectionless and connection-oriented: the request on
// the bus, the answer in the outputs, and every kind of wrong answer with its exception and code.
#include "MemoryFixture.h"

#include "services/MemoryRead.h"
#include "services/ServicesException.h"

namespace talvo::test::memory {
namespace {

using vormek::services::DeviceErrorException;
using vormek::services::MemoryRead;
using vormek::services::NegativeConfirmException;
using vormek::services::NegativeResponseException;
using vormek::services::ResponseTimeoutException;

// The parameter sets the parent's connection mode, and each MemoryRead built from the parent
// inherits it.
class MemoryReadModeTest : public MemoryTest, public ::testing::WithParamInterface<bool>
{
protected:
    MemoryReadModeTest() { parent->setConnectionOriented(GetParam()); }
};

// Runs every test once connectionless (false) and once connection-oriented (true).
INSTANTIATE_TEST_SUITE_P(Modes, MemoryReadModeTest, ::testing::Bool(), connectionModeName);

// The module holds 10 11 12 13 14 15 16 17 at Block 0x0100, so 4 bytes at Block + 2 are 12 13 14
// 15.
TEST_P(MemoryReadModeTest, ReadReturnsTheBytesAnswered)
{
    MemoryRead read(*parent);
    EXPECT_TRUE(read.call(Target, Block + 2, 4));

    const MemoryRead::ServiceOutput output = read.output();
    EXPECT_EQ(output.getAddress(), Block + 2u);
    EXPECT_EQ(output.getNumber(), 4);
    EXPECT_EQ(output.getData(), hexBytes("12 13 14 15"));
    EXPECT_EQ(errorCode(read), 0u);

    // One A_Memory_Read with the count in the APCI and the big-endian address, of the mode asked for.
    const auto reads = requests(apci::MemoryRead, apci::ServiceMask);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].destination, Target);
    EXPECT_EQ(tpdu::apciOf(reads[0].tpdu), apci::MemoryRead | 4);
    // After the two APCI bytes comes the address high byte first: Block + 2 = 0x0102 gives 01 02.
    EXPECT_EQ(Bytes(reads[0].tpdu.begin() + 2, reads[0].tpdu.end()), hexBytes("01 02"));
    // Connection-oriented mode sends numbered connected data; connectionless mode sends unnumbered
    // data.
    EXPECT_EQ(tpdu::isConnectedData(reads[0].tpdu), GetParam());
    EXPECT_EQ(tpdu::isUnnumberedData(reads[0].tpdu), !GetParam());
}

TEST_P(MemoryReadModeTest, ReadOfTheLargestBlockTheApduCarries)
{
    // 63 distinct bytes, 0xC0 up to 0xFE.
    Bytes block(63);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(0xC0 + i);
    module.setMemory(0x2000, block);

    MemoryRead read(*parent);
    // 63 bytes is the ceiling at APDU length 254; at the default length the check would refuse it.
    read.setMaxApduLength(254);
    EXPECT_TRUE(read.call(Target, 0x2000, 63));
    EXPECT_EQ(read.output().getData(), block);
}

TEST_P(MemoryReadModeTest, RefusedReadIsANegativeResponse)
{
    // The module refuses this read; its answer with count 0 becomes a NegativeResponseException
    // with code 0x200E.
    module.setMemoryAccess(0, 15);
    MemoryRead read(*parent);
    expectServiceFailure<NegativeResponseException>([&] { read.call(Target, Block, 4); }, 0x200E,
                                                    "Negative Response:  (e.g. Memory access denied)");
    // The refused answer's count 0 and address are kept in the outputs.
    EXPECT_EQ(read.output().getNumber(), 0);
    EXPECT_EQ(read.output().getAddress(), Block);
    EXPECT_EQ(errorCode(read), 0x200Eu);
}

// One kind of wrong answer: how it is made, the expected message, and the output data left
// afterwards.
struct WrongAnswer
{
    const char* name;
    std::function<void(MemoryTest&)> fault;
    std::string message;  // of the DeviceErrorException
    Bytes data;           // "output.Data" afterwards
};

TEST_P(MemoryReadModeTest, WrongAnswersAreDeviceErrorsWithTheAnswerKept)
{
    // Wraps a TPDU rewrite as a fault that applies only to the module's memory answers.
    const auto tamper = [](std::function<void(Bytes&)> change) {
        return [change](MemoryTest& test) { test.tamperAnswers(change); };
    };
    // tpdu[3] is the low address byte (the address starts at index 2), so 0x80 turns 0x0100 into
    // 0x0180. resize(4) keeps only the APCI and the address, leaving no data; two bytes fewer than
    // the 4 expected leaves 2.
    const WrongAnswer cases[] = {
        {"count one more", [](MemoryTest& t) { t.changeFaults([](Faults& f) { f.wrongCount = true; }); },
         "Number mismatch", hexBytes("10 11 12 13")},
        {"other address", tamper([](Bytes& tpdu) { tpdu[3] = 0x80; }), "Address mismatch", hexBytes("10 11 12 13")},
        // The address is checked before the count.
        {"other address and count",
         [](MemoryTest& t) {
             t.changeFaults([](Faults& f) { f.wrongCount = true; });
             t.tamperAnswers([](Bytes& tpdu) { tpdu[3] = 0x80; });
         },
         "Address mismatch", hexBytes("10 11 12 13")},
        // A count that matches the request, but bytes that do not match the count.
        {"one byte more than the count", [](MemoryTest& t) { t.changeFaults([](Faults& f) { f.memoryLengthMismatch = true; }); },
         "Data length mismatch, get: 5 expected: 4", hexBytes("10 11 12 13 00")},
        {"two bytes fewer than the count", tamper([](Bytes& tpdu) { tpdu.resize(tpdu.size() - 2); }),
         "Data length mismatch, get: 2 expected: 4", hexBytes("10 11")},
        {"no bytes at all", tamper([](Bytes& tpdu) { tpdu.resize(4); }), "Data length mismatch, get: 0 expected: 4",
         Bytes()},
    };
    for (const WrongAnswer& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the faults so the previous row's fault does not reach this one.
        module.setFaults(Faults());
        c.fault(*this);
        MemoryRead read(*parent);
        expectServiceFailure<DeviceErrorException>([&] { read.call(Target, Block, 4); }, 0x2006,
                                                   "Device error: " + c.message);
        // Even a refused answer leaves its bytes in "output.Data".
        EXPECT_EQ(read.output().getData(), c.data);
        EXPECT_EQ(errorCode(read), 0x2006u);
    }
}

// A read has nothing to compare the bytes against, so bytes that differ from memory but match the
// count are taken as they come.
TEST_P(MemoryReadModeTest, WrongBytesWithTheRightCountAreTheDevicesAnswer)
{
    changeFaults([](Faults& f) { f.wrongData = true; });
    MemoryRead read(*parent);
    EXPECT_TRUE(read.call(Target, Block, 2));
    EXPECT_EQ(read.output().getData(), hexBytes("EF EE"));
}

// A dropped answer and an answer from another device end the same way: the read waits out its
// timeout, and the answer from the other device is not taken.
TEST_F(MemoryTest, AnswerThatNeverComesIsAResponseTimeout)
{
    // Shortens the timeout so the unanswered cases end quickly.
    shortenResponseWait();
    const std::pair<const char*, std::function<void(Faults&)>> cases[] = {
        {"dropped", [](Faults& f) { f.dropAnswers = Faults::Always; }},
        {"from another device", [](Faults& f) { f.answerSource = OtherDevice; }},
    };
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(name);
        module.setFaults(Faults());
        changeFaults(fault);
        MemoryRead read(*parent);
        expectServiceFailure<ResponseTimeoutException>([&] { read.call(Target, Block, 4); }, 0x2004,
                                                       "No response from device");
        EXPECT_EQ(errorCode(read), 0x2004u);
    }
}

TEST_F(MemoryTest, TooShortAnswerIsNoAnswer)
{
    // An A_Memory_Response that ends inside its address is not taken: nothing is read past its end.
    shortenResponseWait();
    // Three bytes end inside the two-byte address, which starts at index 2.
    tamperAnswers([](Bytes& tpdu) { tpdu.resize(3); });
    MemoryRead read(*parent);
    expectServiceFailure<ResponseTimeoutException>([&] { read.call(Target, Block, 4); }, 0x2004,
                                                   "No response from device");
    // The output data is not set at all, not even to empty bytes.
    EXPECT_TRUE(read.getProperty(serviceKeys::OutputData).isEmpty());
}

// A negative L_Data.con does not end the read by itself: an answer that still comes is taken.
TEST_F(MemoryTest, NegativeConfirmation)
{
    // The device answers all the same: the answer counts.
    changeFaults([](Faults& f) { f.refuseLinkAck = true; });
    MemoryRead read(*parent);
    EXPECT_TRUE(read.call(Target, Block, 2));
    EXPECT_EQ(read.output().getData(), hexBytes("10 11"));

    // No answer after a negative confirmation.
    shortenResponseWait();
    changeFaults([](Faults& f) { f.dropAnswers = Faults::Always; });
    MemoryRead unanswered(*parent);
    // The code is the timeout's 0x2004, but the type and the text say that the confirmation was
    // negative.
    expectServiceFailure<NegativeConfirmException>([&] { unanswered.call(Target, Block, 2); }, 0x2004,
                                                   "No response from device (received negative L_Data.con)");
}

}  // namespace
}  // namespace talvo::test::memory
