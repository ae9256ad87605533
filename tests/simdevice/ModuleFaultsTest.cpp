// The simulated module's fault switches: each one changes exactly the telegrams it names.
#include "support/ModuleClient.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace talvo::test;
using Bytes = std::vector<unsigned char>;

namespace {

// Reduces each telegram to its TPDU bytes, keeping their order, so the expectations below compare
// only transport payloads and ignore addresses and other frame fields.
std::vector<Bytes> tpdus(const std::vector<CemiLData>& telegrams)
{
    std::vector<Bytes> result;
    for (const CemiLData& telegram : telegrams)
        result.push_back(telegram.tpdu);
    return result;
}

// Each test gets a fresh module seeded with one property and four memory bytes; the answers the
// tests expect are built from these values.
class ModuleFaults : public ::testing::Test
{
protected:
    ModuleFaults()
    {
        module.setProperty(0, 11, {0x00, 0xC5, 0x01, 0x02, 0x03, 0x04}, 6);
        module.setMemory(0x4000, {0x01, 0x02, 0x03, 0x04});
    }

    // Starts from a default Faults, lets the test change only what it names, and installs the
    // whole set, which replaces whatever set was there before.
    void setFaults(const std::function<void(Faults&)>& change)
    {
        Faults faults;
        change(faults);
        module.setFaults(faults);
    }

    // The module is declared before the client. Members are built in declaration order, so the
    // client is always bound to a module that already exists.
    SimulatedModule module{ModuleAddress};
    ModuleClient client{module};
};

// The answers that the data faults spoil, as the client gets them.
struct DataFaultCase
{
    const char* name;
    std::function<void(Faults&)> fault;
    // Request and answer are hex text that hexBytes turns into the APDU bytes.
    const char* request;
    const char* answer;
};

// Lets gtest print a failing case by its name instead of dumping the raw struct.
void PrintTo(const DataFaultCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class DataFault : public ::testing::TestWithParam<DataFaultCase>
{
};

// Builds its own module instead of using the fixture, because the extended property and the
// function property must also be seeded. The fault is installed before the client is made.
TEST_P(DataFault, SpoilsTheAnswer)
{
    SimulatedModule module(ModuleAddress);
    module.setProperty(0, 11, {0x00, 0xC5, 0x01, 0x02, 0x03, 0x04}, 6);
    module.setMemory(0x4000, {0x01, 0x02, 0x03, 0x04});
    module.setExtProperty(0x00A1, 1, 0x123, {0x01, 0x02}, 2);
    // The callback ignores its arguments and always gives 00 0F. The FunctionData case expects 00
    // F0, so the fault changes these data bytes.
    module.setFunctionProperty(3, 0x40, [](bool, const Bytes&) { return Bytes{0x00, 0x0F}; });
    Faults faults;
    GetParam().fault(faults);
    module.setFaults(faults);
    ModuleClient client(module);
    EXPECT_EQ(client.callConnectionless(hexBytes(GetParam().request)), hexBytes(GetParam().answer));
}

// Each case's name becomes its test name, so the names must stay unique. Compared with the
// unfaulted answers elsewhere in this file, a data fault complements the data bytes: memory 0102
// becomes FEFD. A count fault changes only the count: 0242 4000 0102 becomes 0243 4000 0102.
// OtherAnswersStay turns both faults on for a service outside the list and still gets its plain
// answer.
INSTANTIATE_TEST_SUITE_P(SimulatedModule, DataFault,
    ::testing::Values(DataFaultCase{"PropertyCount", [](Faults& f) { f.wrongCount = true; }, "03D5 000B 1001",
                          "03D6 000B 2001 00C5 0102 0304"},
        DataFaultCase{
            "PropertyData", [](Faults& f) { f.wrongData = true; }, "03D5 000B 1001", "03D6 000B 1001 FF3A FEFD FCFB"},
        DataFaultCase{"MemoryCount", [](Faults& f) { f.wrongCount = true; }, "0202 4000", "0243 4000 0102"},
        DataFaultCase{"MemoryData", [](Faults& f) { f.wrongData = true; }, "0202 4000", "0242 4000 FEFD"},
        DataFaultCase{
            "MemoryLength", [](Faults& f) { f.memoryLengthMismatch = true; }, "0202 4000", "0242 4000 0102 00"},
        DataFaultCase{"ExtPropertyCount", [](Faults& f) { f.wrongCount = true; }, "01CC 00A1 0011 23 01 0001",
            "01CD 00A1 0011 23 02 0001 0102"},
        DataFaultCase{"ExtPropertyData", [](Faults& f) { f.wrongData = true; }, "01CC 00A1 0011 23 01 0001",
            "01CD 00A1 0011 23 01 0001 FEFD"},
        DataFaultCase{"DescriptorData", [](Faults& f) { f.wrongData = true; }, "0300", "0340 F84F"},
        DataFaultCase{"FunctionData", [](Faults& f) { f.wrongData = true; }, "02C8 0340", "02C9 0340 00 F0"},
        DataFaultCase{
            "OtherAnswersStay", [](Faults& f) { f.wrongData = f.wrongCount = true; }, "03D1 00 00000000", "03D2 0F"}),
    [](const ::testing::TestParamInfo<DataFaultCase>& info) { return std::string(info.param.name); });

// With dropAcks at 1, the request numbered 0 is answered without its T_ACK. The client's T_ACK of
// that answer draws nothing. The counter is then 0, so request 1 gets both its T_ACK and its
// answer.
TEST_F(ModuleFaults, DroppedAcksAreCountedDown)
{
    setFaults([](Faults& f) { f.dropAcks = 1; });
    client.connect();
    // The request is executed, only its T_ACK is missing.
    EXPECT_EQ(tpdus(client.send(tpdu::connected(0, hexBytes("0300")))),
        (std::vector<Bytes>{tpdu::connected(0, hexBytes("0340 07B0"))}));
    EXPECT_TRUE(client.send({tpdu::ack(0)}).empty());
    EXPECT_EQ(module.getFaults().dropAcks, 0u);
    EXPECT_EQ(tpdus(client.send(tpdu::connected(1, hexBytes("0300")))),
        (std::vector<Bytes>{{tpdu::ack(1)}, tpdu::connected(1, hexBytes("0340 07B0"))}));
}

// Unlike the counted dropAcks, Always is never counted down: three failed calls, on and off the
// connection, leave it as it was.
TEST_F(ModuleFaults, DroppedAnswersKeepTheAck)
{
    setFaults([](Faults& f) { f.dropAnswers = Faults::Always; });
    client.connect();
    EXPECT_FALSE(client.call(hexBytes("0300")));
    EXPECT_FALSE(client.call(hexBytes("03D5 000B 1001")));
    EXPECT_FALSE(client.callConnectionless(hexBytes("0300")));
    EXPECT_EQ(module.getFaults().dropAnswers, Faults::Always);
}

// Only property reads go unanswered, both on the connection and connectionless. Device descriptor
// and memory reads, as well as property writes, still get answers.
TEST_F(ModuleFaults, IgnoredPropertyReadsKeepTheAckAndTheOtherServices)
{
    setFaults([](Faults& f) { f.ignorePropertyReads = true; });
    client.connect();
    EXPECT_FALSE(client.call(hexBytes("03D5 000B 1001")));
    EXPECT_EQ(client.call(hexBytes("0300")), hexBytes("0340 07B0"));
    EXPECT_EQ(client.call(hexBytes("0202 4000")), hexBytes("0242 4000 0102"));
    // The write of the property is still answered, and the connection stays.
    EXPECT_EQ(client.call(hexBytes("03D7 000B 1001 00C5 0102 0304")), hexBytes("03D6 000B 1001 00C5 0102 0304"));
    EXPECT_TRUE(module.isConnected());
    EXPECT_FALSE(client.callConnectionless(hexBytes("03D5 000B 1001")));
    EXPECT_EQ(client.callConnectionless(hexBytes("0300")), hexBytes("0340 07B0"));
}

// Only the answer is held back, not the T_ACK. waitForSent counts all the telegrams the module has
// sent: 2 here are the T_ACK and the answer, since the T_Connect drew nothing.
TEST_F(ModuleFaults, DelayedAnswerFollowsTheAck)
{
    setFaults([](Faults& f) { f.answerDelay = std::chrono::milliseconds(30); });
    client.connect();
    module.receive(
        CemiLData::make(CemiLData::Request, ClientAddress, ModuleAddress, false, tpdu::connected(0, hexBytes("0300")))
            .encode());
    ASSERT_TRUE(module.waitForSent(2));
    EXPECT_EQ(
        tpdus(client.sentSince()), (std::vector<Bytes>{{tpdu::ack(0)}, tpdu::connected(0, hexBytes("0340 07B0"))}));
    // Connectionless too.
    module.receive(CemiLData::make(CemiLData::Request, ClientAddress, ModuleAddress, false, hexBytes("0300")).encode());
    // The count is cumulative, so one more telegram brings it to 3. sentSince yields only the
    // telegrams not taken before.
    ASSERT_TRUE(module.waitForSent(3));
    EXPECT_EQ(tpdus(client.sentSince()), (std::vector<Bytes>{hexBytes("0340 07B0")}));
}

// The answer is held back for an hour, so it can only be gone if the disconnect discarded it.
TEST_F(ModuleFaults, DelayedAnswerDiesWithItsConnection)
{
    setFaults([](Faults& f) { f.answerDelay = std::chrono::hours(1); });
    client.connect();
    module.receive(
        CemiLData::make(CemiLData::Request, ClientAddress, ModuleAddress, false, tpdu::connected(0, hexBytes("0300")))
            .encode());
    module.receive(
        CemiLData::make(CemiLData::Request, ClientAddress, ModuleAddress, false, {tpdu::Disconnect}).encode());
    // Idle at once: the held-back answer went with the connection.
    ASSERT_TRUE(module.waitIdle());
    // Only the T_ACK for request 0 ever went out.
    EXPECT_EQ(tpdus(client.sentSince()), (std::vector<Bytes>{{tpdu::ack(0)}}));
}

// The T_ACK keeps the module's own address; only the answer takes the faulted source.
TEST_F(ModuleFaults, AnswerFromAnotherSource)
{
    setFaults([](Faults& f) { f.answerSource = 0x1199; });
    client.connect();
    const std::vector<CemiLData> sent = client.send(tpdu::connected(0, hexBytes("0300")));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].source, ModuleAddress);  // the T_ACK
    EXPECT_EQ(sent[1].source, 0x1199);
}

// The module refuses the link-layer acknowledgement, yet it still processes the request: exactly
// one answer comes back.
TEST_F(ModuleFaults, RefusedLinkAckStillServes)
{
    setFaults([](Faults& f) { f.refuseLinkAck = true; });
    const Bytes request
        = CemiLData::make(CemiLData::Request, ClientAddress, ModuleAddress, false, hexBytes("0300")).encode();
    EXPECT_FALSE(module.acknowledges(request));
    EXPECT_EQ(client.sendTelegram(request).size(), 1u);
}

// The request gets a T_NAK carrying its own number 0 and no answer.
TEST_F(ModuleFaults, RequestsRefusedWithNak)
{
    setFaults([](Faults& f) { f.nakRequests = true; });
    client.connect();
    EXPECT_EQ(tpdus(client.send(tpdu::connected(0, hexBytes("0300")))), (std::vector<Bytes>{{tpdu::nak(0)}}));
    // Installing a default Faults clears the fault, after which a call is served again.
    module.setFaults({});
    EXPECT_EQ(client.call(hexBytes("0300")), hexBytes("0340 07B0"));
}

// The answer carries number 1 where 0 is due.
TEST_F(ModuleFaults, AnswerWithWrongSequence)
{
    setFaults([](Faults& f) { f.wrongAnswerSequence = true; });
    client.connect();
    EXPECT_EQ(tpdus(client.send(tpdu::connected(0, hexBytes("0300")))),
        (std::vector<Bytes>{{tpdu::ack(0)}, tpdu::connected(1, hexBytes("0340 07B0"))}));
    // The client's refusal of the unexpected number ends the connection.
    EXPECT_EQ(tpdus(client.send({tpdu::nak(1)})), (std::vector<Bytes>{{tpdu::Disconnect}}));
}

// The module sends its previous answer again ahead of the new one. The property request is
// therefore preceded by the descriptor answer.
TEST_F(ModuleFaults, RepeatedAnswerComesFirst)
{
    setFaults([](Faults& f) { f.repeatAnswers = true; });
    // Nothing to repeat before the first answer.
    EXPECT_EQ(tpdus(client.send(hexBytes("0300"))), (std::vector<Bytes>{hexBytes("0340 07B0")}));
    EXPECT_EQ(tpdus(client.send(hexBytes("03D5 000B 1001"))),
        (std::vector<Bytes>{hexBytes("0340 07B0"), hexBytes("03D6 000B 1001 00C5 0102 0304")}));
    // On a connection the repeat is numbered afresh and goes out ahead of the request's T_ACK; the
    // new answer follows once the client has acknowledged it.
    client.connect();
    // The answer repeated here is the last one, the property read, now numbered 0. The descriptor
    // answer waits for the client's T_ACK of 0 and then goes out as number 1.
    EXPECT_EQ(tpdus(client.send(tpdu::connected(0, hexBytes("0300")))),
        (std::vector<Bytes>{tpdu::connected(0, hexBytes("03D6 000B 1001 00C5 0102 0304")), {tpdu::ack(0)}}));
    EXPECT_EQ(tpdus(client.send({tpdu::ack(0)})), (std::vector<Bytes>{tpdu::connected(1, hexBytes("0340 07B0"))}));
}

TEST_F(ModuleFaults, DisconnectBeforeConnectAsAnIdleCloseCrossingIt)
{
    // The fault is counted, so only the first T_Connect meets it.
    setFaults([](Faults& f) { f.disconnectBeforeConnect = 1; });
    EXPECT_EQ(tpdus(client.send({tpdu::Connect})), (std::vector<Bytes>{{tpdu::Disconnect}}));
    // The T_Connect was taken all the same, and the fault is used up.
    EXPECT_TRUE(module.isConnected());
    EXPECT_EQ(client.call(hexBytes("0300")), hexBytes("0340 07B0"));
    client.disconnect();
    // The second T_Connect, after a disconnect, draws nothing back, which shows the count is used
    // up.
    EXPECT_TRUE(client.send({tpdu::Connect}).empty());
    EXPECT_TRUE(module.isConnected());
}

TEST_F(ModuleFaults, ConnectedDataIsLostOnTheLine)
{
    // Only connected data telegrams are lost. The T_ACK and connectionless traffic below still
    // pass.
    setFaults([](Faults& f) { f.loseConnectedData = true; });
    const auto telegram = [](const Bytes& tpdu) {
        return CemiLData::make(CemiLData::Request, ClientAddress, ModuleAddress, false, tpdu).encode();
    };
    client.connect();
    const Bytes data = telegram(tpdu::connected(0, hexBytes("0300")));
    EXPECT_FALSE(module.acknowledges(data));
    // The journal is cleared first, so finding it empty proves the lost telegram was never
    // recorded.
    module.clearJournal();
    EXPECT_TRUE(client.sendTelegram(data).empty());
    EXPECT_TRUE(module.getJournal().empty());
    // The rest of the traffic passes.
    EXPECT_TRUE(module.acknowledges(telegram({tpdu::ack(0)})));
    EXPECT_EQ(client.callConnectionless(hexBytes("0300")), hexBytes("0340 07B0"));
}

TEST_F(ModuleFaults, DelayedTransmissionHoldsEverythingElseBack)
{
    // Both the T_ACK and the answer wait 50 ms and go out one after the other, so the call lasts
    // at least 100 ms.
    setFaults([](Faults& f) { f.transmitDelay = std::chrono::milliseconds(50); });
    client.connect();
    const auto start = std::chrono::steady_clock::now();
    // Its T_ACK and its answer each come 50 ms late, and the module takes nothing meanwhile.
    EXPECT_EQ(client.call(hexBytes("0300")), hexBytes("0340 07B0"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(ModuleFaults, TamperRewritesAndDropsAnswers)
{
    setFaults([this](Faults& f) {
        // Gets each outgoing answer telegram by reference. Returning false drops it; returning
        // true sends the bytes as changed.
        f.tamperAnswer = [this](Bytes& telegram) {
            // May ask the module while it runs.
            EXPECT_EQ(module.getMaskVersion(), 0x07B0);
            // The one-byte memory read of 0x4000, now holding 0x01, ends in 0x01 and is dropped.
            // The descriptor answer ends in B0 and becomes 99.
            if (telegram.back() == 0x01)
                return false;
            telegram.back() = 0x99;
            return true;
        };
    });
    const std::optional<Bytes> rewritten = client.callConnectionless(hexBytes("0300"));
    EXPECT_EQ(rewritten, hexBytes("0340 0799"));
    module.setMemory(0x4000, {0x01});
    EXPECT_FALSE(client.callConnectionless(hexBytes("0201 4000")));
    // The journal shows what went out.
    std::vector<Bytes> sent;
    // Entries with received false are the module's outgoing telegrams. Only the rewritten answer
    // is there: the dropped answer was never journaled, and the journal records the bytes after
    // tampering.
    for (const JournalEntry& entry : module.getJournal()) {
        if (!entry.received)
            sent.push_back(ModuleClient::apduOf(*CemiLData::parse(entry.bytes)));
    }
    EXPECT_EQ(sent, std::vector<Bytes>{hexBytes("0340 0799")});
}

}  // namespace
