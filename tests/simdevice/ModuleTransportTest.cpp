// The simulated module's transport layer at the telegram level: the server side of a connection
// (acknowledgement, repetition, refusals, other partners, timers) and connectionless requests.
#include "support/ModuleClient.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

using namespace talvo::test;
using Bytes = std::vector<unsigned char>;

namespace {

// A_DeviceDescriptor_Read type 0 and its answer for the default mask version.
const Bytes DescriptorRead = tpdu::apdu(0x300);
// The answer's two data bytes follow the service code as tpdu::apdu builds it, so connected and
// connectionless answers in the cases below differ only in their TPCI.
const Bytes DescriptorAnswer = tpdu::apdu(0x340, {0x07, 0xB0});

// One step of a case: the module is given `in` from `source`, and the telegrams it sends meanwhile
// must equal `out` in order; an empty `out` means the module stays silent.
struct Exchange
{
    unsigned short source;
    Bytes in;                                           // TPDU to the module
    std::vector<std::pair<unsigned short, Bytes>> out;  // destination and TPDU of each telegram sent
};

// A named list of exchanges run in order on one fresh module, so each step meets the connection
// state that the steps before it left.
struct TransportCase
{
    const char* name;
    std::vector<Exchange> exchanges;
};

// The connection control TPDUs are held as Bytes so they compare directly with the TPDUs the
// module sent.
const Bytes Connect{tpdu::Connect};
const Bytes Disconnect{tpdu::Disconnect};
// T_ACK and T_NAK carry the sequence number they answer; data and answer put the descriptor read
// and its answer into numbered connected data.
Bytes ack(unsigned char sequence)
{
    return {tpdu::ack(sequence)};
}
Bytes nak(unsigned char sequence)
{
    return {tpdu::nak(sequence)};
}
Bytes data(unsigned char sequence)
{
    return tpdu::connected(sequence, DescriptorRead);
}
Bytes answer(unsigned char sequence)
{
    return tpdu::connected(sequence, DescriptorAnswer);
}

// Short names keep the case tables readable: C is the client that connects, O a second device.
constexpr unsigned short C = ClientAddress;
constexpr unsigned short O = OtherAddress;

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const TransportCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class Transport : public ::testing::TestWithParam<TransportCase>
{
};

// For every exchange each telegram the module sent must come from its own address as an individual
// indication; the exchange index in the message tells which step of the case failed.
TEST_P(Transport, AnswersAsTheServerSide)
{
    SimulatedModule module(ModuleAddress);
    ModuleClient client(module);
    for (std::size_t i = 0; i < GetParam().exchanges.size(); ++i) {
        const Exchange& exchange = GetParam().exchanges[i];
        std::vector<std::pair<unsigned short, Bytes>> sent;
        for (const CemiLData& telegram : client.send(exchange.in, exchange.source)) {
            EXPECT_EQ(telegram.source, ModuleAddress);
            EXPECT_EQ(telegram.messageCode, CemiLData::Indication);
            EXPECT_FALSE(telegram.isGroup());
            sent.emplace_back(telegram.destination, telegram.tpdu);
        }
        EXPECT_EQ(sent, exchange.out) << "exchange " << i;
    }
}

// The cases run against the module's whole state machine; in the T_NAK case, for example, the
// numbered answer is sent again on each of the first three T_NAKs and the fourth ends the
// connection with T_Disconnect.
INSTANTIATE_TEST_SUITE_P(
    SimulatedModule, Transport,
    ::testing::Values(
        TransportCase{"RequestIsAcknowledgedBeforeTheNumberedAnswer",
                      {{C, Connect, {}}, {C, data(0), {{C, ack(0)}, {C, answer(0)}}}, {C, ack(0), {}},
                       {C, data(1), {{C, ack(1)}, {C, answer(1)}}}, {C, ack(1), {}}}},
        TransportCase{"RepeatedRequestIsAcknowledgedAgainButNotExecuted",
                      {{C, Connect, {}}, {C, data(0), {{C, ack(0)}, {C, answer(0)}}}, {C, ack(0), {}},
                       {C, data(0), {{C, ack(0)}}}, {C, data(1), {{C, ack(1)}, {C, answer(1)}}}}},
        TransportCase{"OtherSequenceNumberIsRefused",
                      {{C, Connect, {}}, {C, data(5), {{C, nak(5)}}}, {C, data(0), {{C, ack(0)}, {C, answer(0)}}}}},
        TransportCase{"DataWithoutConnectionIsTurnedAway", {{C, data(0), {{C, Disconnect}}}}},
        TransportCase{"SecondPartnerIsTurnedAway",
                      {{C, Connect, {}}, {O, Connect, {{O, Disconnect}}}, {O, data(0), {{O, Disconnect}}},
                       {O, ack(0), {{O, Disconnect}}}, {C, data(0), {{C, ack(0)}, {C, answer(0)}}}}},
        TransportCase{"DisconnectOfThePartnerClosesTheConnection",
                      {{C, Connect, {}}, {O, Disconnect, {}}, {C, data(0), {{C, ack(0)}, {C, answer(0)}}},
                       {C, ack(0), {}}, {C, Disconnect, {}}, {C, data(1), {{C, Disconnect}}}}},
        TransportCase{"ConnectFromThePartnerStartsAfresh",
                      {{C, Connect, {}}, {C, data(0), {{C, ack(0)}, {C, answer(0)}}}, {C, ack(0), {}}, {C, Connect, {}},
                       {C, data(0), {{C, ack(0)}, {C, answer(0)}}}}},
        TransportCase{"AckWithWrongSequenceDisconnects",
                      {{C, Connect, {}}, {C, data(0), {{C, ack(0)}, {C, answer(0)}}}, {C, ack(3), {{C, Disconnect}}},
                       {C, data(1), {{C, Disconnect}}}}},
        TransportCase{"AckWithoutAnswerInFlightDisconnects", {{C, Connect, {}}, {C, ack(0), {{C, Disconnect}}}}},
        TransportCase{"NakRepeatsTheAnswerThreeTimesThenDisconnects",
                      {{C, Connect, {}},
                       {C, data(0), {{C, ack(0)}, {C, answer(0)}}},
                       {C, nak(0), {{C, answer(0)}}},
                       {C, nak(0), {{C, answer(0)}}},
                       {C, nak(0), {{C, answer(0)}}},
                       {C, nak(0), {{C, Disconnect}}}}},
        TransportCase{"NakWithWrongSequenceDisconnects",
                      {{C, Connect, {}}, {C, data(0), {{C, ack(0)}, {C, answer(0)}}}, {C, nak(1), {{C, Disconnect}}}}},
        TransportCase{"AnswersWaitForTheAckOfTheOneInFlight",
                      {{C, Connect, {}},
                       {C, data(0), {{C, ack(0)}, {C, answer(0)}}},
                       {C, data(1), {{C, ack(1)}}},
                       {C, ack(0), {{C, answer(1)}}},
                       {C, ack(1), {}}}},
        TransportCase{"SequenceNumbersWrapAfterFifteen",
                      [] {
                          std::vector<Exchange> exchanges{{C, Connect, {}}};
                          for (int i = 0; i < 17; ++i) {
                              // Seventeen rounds take the number through 0 to 15 and back to 0: i
                              // = 16 gives 16 & 0x0F = 0, so after 15 the module must expect 0
                              // again.
                              const auto sequence = static_cast<unsigned char>(i & 0x0F);
                              // Every request is acknowledged and answered with its own number,
                              // and the client's T_ACK of that answer gets no reply.
                              exchanges.push_back({C, data(sequence), {{C, ack(sequence)}, {C, answer(sequence)}}});
                              exchanges.push_back({C, ack(sequence), {}});
                          }
                          return exchanges;
                      }()},
        TransportCase{"ConnectionlessRequestIsAnsweredUnnumbered",
                      {{C, DescriptorRead, {{C, DescriptorAnswer}}},
                       {C, Connect, {}},
                       {O, DescriptorRead, {{O, DescriptorAnswer}}}}}),
    [](const ::testing::TestParamInfo<TransportCase>& info) { return std::string(info.param.name); });

TEST(SimulatedModuleTransport, IgnoresTelegramsForOthersAndItsOwn)
{
    SimulatedModule module(ModuleAddress);
    ModuleClient client(module);
    // Wraps the descriptor read in a cEMI L_Data telegram as unnumbered data, drops its last byte
    // when cut is set, and counts the telegrams the module sends back; zero means it ignored the
    // telegram.
    const auto answers = [&client](unsigned char code, unsigned short source, unsigned short destination, bool group,
                                   bool cut = false) {
        Bytes telegram = CemiLData::make(code, source, destination, group, DescriptorRead).encode();
        if (cut)
            telegram.pop_back();
        return client.sendTelegram(telegram).size();
    };
    // To another device, a group telegram that is no broadcast, one from its own address, a
    // confirmation, and a cut-off telegram.
    EXPECT_EQ(answers(CemiLData::Request, C, 0x1106, false), 0u);
    EXPECT_EQ(answers(CemiLData::Request, C, 0x0A01, true), 0u);
    EXPECT_EQ(answers(CemiLData::Request, ModuleAddress, ModuleAddress, false), 0u);
    EXPECT_EQ(answers(CemiLData::Confirmation, C, ModuleAddress, false), 0u);
    EXPECT_EQ(answers(CemiLData::Request, C, ModuleAddress, false, true), 0u);
    // An indication (as from a tunnel) is served like a request.
    EXPECT_EQ(answers(CemiLData::Indication, C, ModuleAddress, false), 1u);
}

TEST(SimulatedModuleTransport, UnacknowledgedAnswerIsRepeatedThreeTimesThenTheConnectionCloses)
{
    SimulatedModule module(ModuleAddress);
    // The first timeout is short so the repetitions come quickly, the second long so the idle
    // close cannot come first; IdleConnectionIsClosed sets them the other way round.
    module.setTimeouts(std::chrono::milliseconds(5), std::chrono::seconds(60));
    ModuleClient client(module);
    client.connect();
    // Given straight to the module, not through client.send, so nothing is read from the journal
    // before waitForSent, and sentSince below collects all six telegrams sent since the connect.
    module.receive(CemiLData::make(CemiLData::Request, C, ModuleAddress, false, data(0)).encode());
    // T_ACK, the answer, three repetitions, T_Disconnect.
    ASSERT_TRUE(module.waitForSent(6));
    ASSERT_TRUE(module.waitIdle());
    std::vector<Bytes> sent;
    for (const CemiLData& telegram : client.sentSince())
        sent.push_back(telegram.tpdu);
    // The answer appears four times: sent once and repeated three times before the T_Disconnect.
    EXPECT_EQ(sent, (std::vector<Bytes>{ack(0), answer(0), answer(0), answer(0), answer(0), Disconnect}));
    EXPECT_FALSE(module.isConnected());
}

TEST(SimulatedModuleTransport, IdleConnectionIsClosed)
{
    SimulatedModule module(ModuleAddress);
    // An idle timeout of 20 ms with the repetition timeout far off, so the only telegram after the
    // connect is the T_Disconnect.
    module.setTimeouts(std::chrono::seconds(3), std::chrono::milliseconds(20));
    ModuleClient client(module);
    client.connect();
    ASSERT_TRUE(module.waitForSent(1));
    const std::vector<CemiLData> sent = client.sentSince();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tpdu, Disconnect);
    EXPECT_EQ(sent[0].destination, C);
    EXPECT_FALSE(module.isConnected());
    // The next request finds no connection.
    EXPECT_EQ(client.send(data(0)).size(), 1u);
}

TEST(SimulatedModuleTransport, ConnectionPartnerAndState)
{
    SimulatedModule module(ModuleAddress);
    // The client connects from OtherAddress, so the partner the module reports is the address that
    // sent T_Connect, not the default client address.
    ModuleClient client(module, OtherAddress);
    EXPECT_FALSE(module.isConnected());
    client.connect();
    EXPECT_TRUE(module.isConnected());
    EXPECT_EQ(module.getConnectionPartner(), OtherAddress);
    client.disconnect();
    EXPECT_FALSE(module.isConnected());
}

TEST(SimulatedModuleTransport, RestartClosesTheConnectionSilently)
{
    SimulatedModule module(ModuleAddress);
    ModuleClient client(module);
    client.connect();
    // call gives nothing back because the module only acknowledges the restart; the counter and
    // the lost connection show that it ran without any T_Disconnect.
    EXPECT_FALSE(client.call(tpdu::apdu(0x380)));
    EXPECT_EQ(module.getRestartCount(), 1u);
    EXPECT_FALSE(module.isConnected());
}

}  // namespace
