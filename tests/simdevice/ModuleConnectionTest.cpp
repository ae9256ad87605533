// The SDK's transport connections to the simulated module on the in-process bus, where the module's
// fault switches make the cases that a real bus shows now and then: its T_Disconnect of an idle
// connection crossing the next T_Connect, a line that loses every connection-oriented telegram, a
// module that never answers, one that ends the connection in place of its T_ACK, one whose answer
// overtakes its T_ACK. What the SDK put on the wire is read from the interface's journal, T_ACKs
// included.
#include "support/CancelledRequest.h"
#include "support/device/ModuleServiceTest.h"

#include "access/core/PortKeys.h"
#include "kernel/tl/TransportLayerConnection.h"
#include "services/AuthorizeRequest.h"
#include "services/ExtendedFunctionPropertyCommand.h"
#include "services/KeyWrite.h"
#include "services/MemoryWrite.h"
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "support/HexBytes.h"
#include "support/ProbePatience.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace talvo::test {
namespace {

namespace services = vormek::services;

constexpr unsigned char ValuePid = 61;
constexpr unsigned int Level1Key = 0x11223344;
constexpr unsigned int NewKey = 0x55667788;
constexpr unsigned short CountingObject = 0x0011;
constexpr unsigned short CountingPid = 0x0033;
constexpr unsigned short MemoryAddress = 0x4000;
const std::string Unknown = "Outcome unknown, the write may have reached the device: ";
// The text of the device's own end of the connection.
const std::string Ended = "Connection Disconnected: The device ended the connection";

class ModuleConnectionTest : public ModuleServiceTest
{
protected:
    ModuleConnectionTest() { module.setProperty(0, ValuePid, hexBytes("00 01 02 03"), 2); }

    // Counts the function property commands that the module carries out in `commands`.
    void countCommands()
    {
        module.setExtFunctionProperty(CountingObject, 1, CountingPid, [this](bool command, const Bytes&) {
            if (command)
                ++commands;
            return Bytes{0x00};
        });
    }

    std::atomic<int> commands{0};

    // A connection-oriented read of the property's first element.
    void read(unsigned int timeoutMs = 1000) const
    {
        services::PropertyValueRead read(servicePort());
        read.setConnectionOriented(true);
        read.setProperty(services::keys::InputTimeout, timeoutMs);
        ASSERT_TRUE(read.call(Target, 0, ValuePid, 1, 1));
        EXPECT_EQ(read.output().getData(), hexBytes("00 01"));
    }

    // The same read on a line that loses every connection-oriented telegram: it ends with the
    // code and text given (a class of the services' family); afterwards the line carries again.
    void readOnALosingLine(int code, const std::string& text)
    {
        changeFaults([](Faults& f) { f.loseConnectedData = true; });
        services::PropertyValueRead refused(servicePort());
        refused.setConnectionOriented(true);
        expectServiceFailure<services::ServicesException, false>([&] { refused.call(Target, 0, ValuePid, 1, 1); },
                                                                 code, text);
        changeFaults([](Faults& f) { f.loseConnectedData = false; });
    }

    // The next request opens a connection of its own: the manager before ends its connection as it
    // goes, and the module has handled that.
    void startAfresh()
    {
        manager.reset();
        manager = std::make_unique<services::ServicePortManager>(bus.port(), true);
        ASSERT_TRUE(module.waitIdle());
    }

    // A connection at the access level of Level1Key, as a connection-oriented write needs it.
    void authorize() const
    {
        services::AuthorizeRequest authorize(servicePort());
        authorize.setConnectionOriented(true);
        ASSERT_TRUE(authorize.call(Target, Level1Key));
        ASSERT_EQ(authorize.output().getLevel(), 1);
    }

    using Kinds = std::vector<std::string>;

    // The transport telegrams the port put on the wire since the last clearJournal ("T_Connect",
    // "T_Disconnect", "data", "T_ACK", "T_NAK"), once `complete` holds for them (the port's T_ACK of
    // an answer may still be on its way when the answer is taken) or the tests' patience ran out,
    // and the module has handled what it got.
    Kinds sentToTheModule(const std::function<bool(const Kinds&)>& complete)
    {
        const auto giveUp = std::chrono::steady_clock::now() + ProbePatience;
        Kinds kinds = wireToTheModule();
        while (!complete(kinds) && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            kinds = wireToTheModule();
        }
        module.waitIdle();
        return wireToTheModule();
    }
    // The same once there are `expected` of them.
    Kinds sentToTheModule(std::size_t expected)
    {
        return sentToTheModule([expected](const Kinds& kinds) { return kinds.size() >= expected; });
    }

private:
    Kinds wireToTheModule()
    {
        Kinds kinds;
        for (const auto& entry : bus.interface().getJournal()) {
            const auto telegram = CemiLData::parse(entry.bytes);
            if (!entry.request || !telegram || telegram->messageCode != CemiLData::Request || telegram->tpdu.empty()
                || telegram->destination != Target)
                continue;
            const Bytes& tpdu = telegram->tpdu;
            if (tpdu[0] == tpdu::Connect)
                kinds.push_back("T_Connect");
            else if (tpdu[0] == tpdu::Disconnect)
                kinds.push_back("T_Disconnect");
            else if (tpdu::isConnectedData(tpdu))
                kinds.push_back("data");
            else if (tpdu::isAck(tpdu))
                kinds.push_back("T_ACK");
            else if (tpdu::isNak(tpdu))
                kinds.push_back("T_NAK");
        }
        return kinds;
    }
};

// A cancel at any moment of a connection-oriented request to a module whose telegrams reach the
// line late: its T_ACK and answer of the request given up come while the next request's connection
// begins. Nothing of them is taken by the next connection, and the next request (of another kind)
// is answered every time.
TEST_F(ModuleConnectionTest, TheRequestAfterACancelIsAnswered)
{
    changeFaults([](Faults& f) { f.transmitDelay = std::chrono::milliseconds(10); });
    for (int attempt = 0; attempt < 30; ++attempt) {
        SCOPED_TRACE("cancel after " + std::to_string(attempt) + " ms");
        const int first = cancelDescriptorReadAfter(servicePort(), Target, std::chrono::milliseconds(attempt));
        EXPECT_TRUE(first == 0 || first == 0x2003) << std::hex << "0x" << first;
        try {
            read();
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << "the next request: " << e.className() << " " << e.displayText();
        }
    }
}

// The number of the connection open to the module stays while the connection carries request
// after request, and is 0 once it has ended, by this side or by the module; the next request's
// connection has a new one. Another address has none.
TEST_F(ModuleConnectionTest, TheConnectionNumberTellsWhetherTheConnectionIsStillTheOneOpen)
{
    EXPECT_EQ(servicePort()->connectionNumber(Target), 0u);
    read();
    const unsigned long first = servicePort()->connectionNumber(Target);
    EXPECT_NE(first, 0u);
    read();
    EXPECT_EQ(servicePort()->connectionNumber(Target), first);
    EXPECT_EQ(servicePort()->connectionNumber(OtherDevice), 0u);

    servicePort()->endConnection(Target);
    EXPECT_EQ(servicePort()->connectionNumber(Target), 0u);
    read();
    const unsigned long second = servicePort()->connectionNumber(Target);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);

    changeFaults([](Faults& f) { f.disconnectInsteadOfAck = 1; });
    services::PropertyValueRead ended(servicePort());
    ended.setConnectionOriented(true);
    EXPECT_THROW(ended.call(Target, 0, ValuePid, 1, 1), services::DisconnectedException);
    EXPECT_EQ(servicePort()->connectionNumber(Target), 0u);
    read();
    EXPECT_NE(servicePort()->connectionNumber(Target), 0u);
    EXPECT_NE(servicePort()->connectionNumber(Target), second);
}

// The module's T_Disconnect of its idle connection crossed the next T_Connect: it refuses nothing.
// When it comes before the data went out, a new connection carries the data; when it comes after,
// the module took the data on the connection it accepted after its T_Disconnect, and its T_ACK
// confirms it there (the data may have been repeated on that connection meanwhile, which the module
// only acknowledges again). Either way the data goes out on one connection, and the request is
// answered.
TEST_F(ModuleConnectionTest, DisconnectCrossingTheConnectIsNoRefusal)
{
    changeFaults([](Faults& f) { f.disconnectBeforeConnect = 1; });
    read();
    const std::vector<std::string> again{"T_Connect", "T_Connect", "data", "T_ACK"};
    const std::vector<std::string> once{"T_Connect", "data", "T_ACK"};
    const std::vector<std::string> repeated{"T_Connect", "data", "data", "T_ACK"};
    const auto sent = sentToTheModule([](const Kinds& kinds) { return !kinds.empty() && kinds.back() == "T_ACK"; });
    EXPECT_TRUE(sent == again || sent == once || sent == repeated) << ::testing::PrintToString(sent);
    EXPECT_TRUE(module.isConnected());
}

// A line on which every connection-oriented telegram is lost (its L_Data.con is negative, and
// slow to come): the request waits while its connection repeats the data as a transport connection
// does, sent four times in all, each after the acknowledgement time-out and the confirmation's wait
// (the module keeps its connection longer than that); when the connection gives up, it ends with
// the negative confirmation, and nothing of it goes out after that. The next request opens a
// connection of its own and is answered once the line carries again.
TEST_F(ModuleConnectionTest, LineLosingConnectedDataRepeatsItAndTheNextRequestIsAnswered)
{
    module.setTimeouts(std::chrono::milliseconds(3000), std::chrono::seconds(30));
    bus.port()->setProperty(vormek::access::keys::LDataConfirmTimeout, 2000u);
    bus.interface().setAnswerDelay(std::chrono::milliseconds(1200));
    readOnALosingLine(0x2004, "No response from device (received negative L_Data.con)");
    bus.interface().setAnswerDelay(std::chrono::milliseconds(0));
    const std::vector<std::string> repeated{"T_Connect", "data", "data", "data", "data", "T_Disconnect"};
    EXPECT_EQ(sentToTheModule(repeated.size()), repeated);
    bus.interface().clearJournal();
    read();
    const std::vector<std::string> next{"T_Connect", "data", "T_ACK"};
    EXPECT_EQ(sentToTheModule(next.size()), next);
}

// The same line with a module that ends its idle connection after 6 s, while the request still
// waits for its answer: the request ends with the module's T_Disconnect, as the negative
// confirmation that its silence leaves (whichever side's idle time-out ends the connection, a
// missing answer is one outcome), and the next request opens a connection of its own.
TEST_F(ModuleConnectionTest, ConnectionTheModuleEndsBeforeTheRequestWasAcknowledged)
{
    const auto start = std::chrono::steady_clock::now();
    readOnALosingLine(0x2004, "No response from device (received negative L_Data.con)");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9000));
    bus.interface().clearJournal();
    read();
    const std::vector<std::string> next{"T_Connect", "data", "T_ACK"};
    EXPECT_EQ(sentToTheModule(next.size()), next);
}

// A module that takes a connection-oriented request and never answers it (it keeps its connection
// open longer than this side): this side ends the idle connection after 6 s, and the request ends
// with the time-out of its answer, not as disconnected.
TEST_F(ModuleConnectionTest, UnansweredConnectedRequestEndsInATimeout)
{
    module.setTimeouts(std::chrono::milliseconds(3000), std::chrono::seconds(20));
    changeFaults([](Faults& f) { f.dropAnswers = Faults::Always; });
    services::PropertyValueRead read(servicePort());
    read.setConnectionOriented(true);
    read.setProperty(services::keys::InputTimeout, 60000u);
    const auto start = std::chrono::steady_clock::now();
    expectServiceFailure<services::ResponseTimeoutException>([&] { read.call(Target, 0, ValuePid, 1, 1); }, 0x2004,
                                                              "No response from device");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(5900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(9000));
    ASSERT_TRUE(module.waitIdle());
    EXPECT_FALSE(module.isConnected());
    const std::vector<std::string> sent{"T_Connect", "data", "T_Disconnect"};
    EXPECT_EQ(sentToTheModule(sent.size()), sent);
}

// The line loses the first sending of a connection-oriented write (its L_Data.con is negative); the
// connection repeats the data, and the module takes and acknowledges the repetition. A key write
// whose answer is then lost is no refusal: the module holds the new key, and nothing tells it. A
// memory write without read-back is done once the repetition is acknowledged.
TEST_F(ModuleConnectionTest, AWriteWhoseFirstSendingWasLostIsNoRefusal)
{
    // The module keeps the idle connection past the repetition.
    module.setTimeouts(std::chrono::milliseconds(3000), std::chrono::milliseconds(4000));
    module.setKey(1, Level1Key);
    authorize();
    // The T_ACK of the authorization's answer is through (it may go out with the next request).
    const std::vector<std::string> authorized{"T_Connect", "data", "T_ACK"};
    EXPECT_EQ(sentToTheModule(authorized.size()), authorized);
    bus.interface().clearJournal();
    changeFaults([](Faults& f) {
        f.loseNextConnectedData = 1;
        f.dropAnswers = 1;
    });
    services::KeyWrite key(servicePort());
    key.setConnectionOriented(true);
    expectServiceFailure<services::WriteOutcomeUnknownException>([&] { key.call(Target, 1, NewKey); }, 0x2011,
                                                                 Unknown + "No response from device");
    EXPECT_EQ(module.getKey(1), NewKey);
    EXPECT_EQ(sentToTheModule(2), (std::vector<std::string>{"data", "data"}));

    ASSERT_TRUE(module.waitIdle());
    bus.interface().clearJournal();
    changeFaults([](Faults& f) { f.loseNextConnectedData = 1; });
    services::DeviceService parent(servicePort());
    parent.setConnectionOriented(true);
    services::MemoryWrite memory(parent);
    memory.setProperty(services::keys::InputVerifyPrincipleWritting, false);
    try {
        EXPECT_TRUE(memory.call(Target, MemoryAddress, hexBytes("01 02"), false, false));
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << e.className() << ": " << e.displayText();
    }
    EXPECT_EQ(module.getMemory(MemoryAddress, 2), hexBytes("01 02"));
    EXPECT_EQ(sentToTheModule(3), (std::vector<std::string>{"T_Connect", "data", "data"}));
}

// A write whose first sending the line lost waits for its connection's repetition. A cancel in that
// wait ends the connection: nothing more of the write goes out after the caller was told (the
// repetition would have gone out after the acknowledgement time-out).
TEST_F(ModuleConnectionTest, ACancelAfterALostFirstSendingEndsItsRepetitions)
{
    changeFaults([](Faults& f) { f.loseNextConnectedData = 1; });
    bus.interface().clearJournal();
    services::PropertyValueWrite write(servicePort());
    write.setConnectionOriented(true);
    auto running = std::async(std::launch::async,
                              [&] { write.call(Target, 0, ValuePid, 1, 1, hexBytes("AA BB"), true); });
    ASSERT_TRUE(bus.interface().waitForRequests(2));
    servicePort()->cancel();
    expectServiceFailure<services::CancelledAfterWriteException>(
        [&] { running.get(); }, 0x2003, "Operation canceled, the write may have reached the device");
    std::this_thread::sleep_for(std::chrono::milliseconds(vormek::kernel::TransportLayerConnection::AckTimeoutMs + 500));
    EXPECT_EQ(sentToTheModule(3), (std::vector<std::string>{"T_Connect", "data", "T_Disconnect"}));
    EXPECT_EQ(module.getProperty(0, ValuePid), hexBytes("00 01 02 03"));
}

// A fresh connection on which the module answers the write's data otherwise than with its T_ACK.
// Its T_Disconnect may have crossed the T_Connect, so the data is repeated at once; the module,
// which has ended the connection (after carrying the write out), answers that with T_Disconnect:
// the write ends as one whose outcome is unknown, without waiting for an acknowledgement time-out,
// and a late T_ACK of the module that comes after it acknowledges nothing. An answer ahead of the
// T_ACK is not taken on a fresh connection; the module sends it again, and the write is done.
TEST_F(ModuleConnectionTest, AFreshConnectionAnsweredOtherwiseThanWithTheAck)
{
    struct Case
    {
        const char* name;
        std::function<void(Faults&)> fault;
        std::vector<std::string> sent;
        bool written;
    };
    const Case cases[] = {
        {"T_Disconnect in place of the T_ACK, and a late T_ACK",
         [](Faults& f) {
             f.disconnectInsteadOfAck = 1;
             f.lateAck = std::chrono::milliseconds(1000);
         },
         {"T_Connect", "data", "data"}, false},
        {"answer ahead of the T_ACK", [](Faults& f) { f.answerAheadOfAck = true; }, {"T_Connect", "data", "T_ACK"},
         true},
    };
    // The module sends an unacknowledged answer again soon.
    module.setTimeouts(std::chrono::milliseconds(500), std::chrono::seconds(20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        module.setProperty(0, ValuePid, hexBytes("00 01 02 03"), 2);
        bus.interface().clearJournal();
        changeFaults([&](Faults& f) {
            f = Faults{};
            c.fault(f);
        });
        services::PropertyValueWrite write(servicePort());
        write.setConnectionOriented(true);
        const auto call = [&] { write.call(Target, 0, ValuePid, 1, 1, hexBytes("AA BB"), true); };
        if (c.written)
            EXPECT_NO_THROW(call());
        else
            expectServiceFailure<services::WriteOutcomeUnknownException>(call, 0x2011,
                                                                         Unknown + Ended);
        EXPECT_EQ(module.getProperty(0, ValuePid), hexBytes("AA BB 02 03"));
        EXPECT_EQ(sentToTheModule(c.sent.size()), c.sent);
        // The late T_ACK is through.
        ASSERT_TRUE(module.waitIdle());
    }
}

// On a fresh connection, one T_ACK after the module's T_Disconnect proves nothing. A module that
// ended the connection without taking the command, and whose late T_ACK of an earlier connection
// comes right after its T_Disconnect: the command is not told as done (the module answers its
// repetition with T_Disconnect). A module whose T_Disconnect of an earlier connection crossed the
// T_Connect and comes ahead of its T_ACK took the command: it acknowledges the repetition too,
// without carrying the command out again, and the command is done, once.
TEST_F(ModuleConnectionTest, OneAckAfterATDisconnectProvesNothing)
{
    countCommands();
    struct Case
    {
        const char* name;
        std::function<void(Faults&)> fault;
        int commands;
    };
    const Case cases[] = {
        {"ended without taking it, a late T_ACK at once",
         [](Faults& f) {
             f.disconnectInsteadOfAck = 1;
             f.notCarriedOut = true;
             f.lateAck = std::chrono::milliseconds(0);
         },
         0},
        {"a crossing T_Disconnect ahead of the T_ACK", [](Faults& f) { f.disconnectAheadOfAck = 1; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commands = 0;
        changeFaults([&](Faults& f) {
            f = Faults{};
            c.fault(f);
        });
        services::ExtendedFunctionPropertyCommand command(servicePort());
        command.setConnectionOriented(true);
        const auto call = [&] { command.call(Target, CountingObject, 1, CountingPid, hexBytes("01")); };
        if (c.commands > 0)
            EXPECT_NO_THROW(call());
        else
            expectServiceFailure<services::WriteOutcomeUnknownException>(call, 0x2011, Unknown + Ended);
        ASSERT_TRUE(module.waitIdle());
        EXPECT_EQ(commands.load(), c.commands);
    }
}

// The module's T_Disconnect of an earlier connection crossed the T_Connect and comes after the
// data, ahead of its T_ACK: the data is repeated, and counts as acknowledged at the module's T_ACK
// of the repetition. The answer that the module sent after its first T_ACK is taken then, and
// acknowledged: the module, which keeps its own acknowledgement time-out of 3 s, never sends it
// again. A read, a write and a command each on a fresh connection, each answered with one answer.
TEST_F(ModuleConnectionTest, TheAnswerBetweenTheTwoAcksOfACrossingTDisconnectIsTaken)
{
    countCommands();
    struct Case
    {
        const char* name;
        std::function<void()> call;
        unsigned short answer;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"property read", [&] { read(); }, apci::PropertyResponse, [] {}},
        {"property write",
         [&] {
             services::PropertyValueWrite write(servicePort());
             write.setConnectionOriented(true);
             EXPECT_TRUE(write.call(Target, 0, ValuePid, 1, 1, hexBytes("AA BB"), true));
         },
         apci::PropertyResponse, [&] { EXPECT_EQ(module.getProperty(0, ValuePid), hexBytes("AA BB 02 03")); }},
        {"function property command",
         [&] {
             services::ExtendedFunctionPropertyCommand command(servicePort());
             command.setConnectionOriented(true);
             EXPECT_TRUE(command.call(Target, CountingObject, 1, CountingPid, hexBytes("01")));
         },
         apci::FunctionPropertyExtStateResponse, [&] { EXPECT_EQ(commands.load(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        module.clearJournal();
        bus.interface().clearJournal();
        changeFaults([](Faults& f) { f.disconnectAheadOfAck = 1; });
        try {
            c.call();
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << e.className() << ": " << e.displayText();
        }
        c.check();
        // The T_ACK of the answer has reached the module: nothing more of it comes.
        const std::vector<std::string> sent{"T_Connect", "data", "data", "T_ACK"};
        EXPECT_EQ(sentToTheModule(sent.size()), sent);
        EXPECT_EQ(answers(c.answer).size(), 1u);
    }
}

// The same crossing T_Disconnect, after which the line loses every repetition of the data: the
// module took the data once, acknowledged and answered it, but the data never counts as
// acknowledged. The request ends as data that the device did not confirm (a write as one whose
// outcome is unknown), not as the device's end of the connection, which the module did not end;
// the answer held since the T_Disconnect is not taken.
TEST_F(ModuleConnectionTest, DataNeverAcknowledgedAfterACrossingTDisconnectEndsAsNotConfirmed)
{
    countCommands();
    const std::string notConfirmed = "No confirm from device";
    struct Case
    {
        const char* name;
        std::function<void()> expectFailure;
        unsigned short answer;
    };
    const Case cases[] = {
        {"function property command",
         [&] {
             services::ExtendedFunctionPropertyCommand command(servicePort());
             command.setConnectionOriented(true);
             expectServiceFailure<services::WriteOutcomeUnknownException>(
                 [&] { command.call(Target, CountingObject, 1, CountingPid, hexBytes("01")); }, 0x2011,
                 Unknown + notConfirmed);
             EXPECT_EQ(commands.load(), 1);
         },
         apci::FunctionPropertyExtStateResponse},
        {"property read",
         [&] {
             services::PropertyValueRead read(servicePort());
             read.setConnectionOriented(true);
             expectServiceFailure<services::ConfirmTimeoutException>([&] { read.call(Target, 0, ValuePid, 1, 1); },
                                                                     0x300B, notConfirmed);
         },
         apci::PropertyResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        module.clearJournal();
        commands = 0;
        changeFaults([](Faults& f) { f.disconnectAheadOfAck = 1; });
        // The first sending of the data reaches the module, no repetition does.
        auto sendings = std::make_shared<std::atomic<int>>(0);
        bus.interface().setFailures([sendings](const Bytes& request) {
            const auto telegram = CemiLData::parse(request);
            const bool data = telegram && telegram->messageCode == CemiLData::Request
                              && tpdu::isConnectedData(telegram->tpdu);
            return data && ++*sendings > 1 ? ScriptedInterface::Failure::NegativeConfirmation
                                           : ScriptedInterface::Failure::None;
        });
        c.expectFailure();
        bus.interface().setFailures({});
        EXPECT_EQ(sendings->load(), 4);
        EXPECT_FALSE(answers(c.answer).empty());
    }
}

// A module that ends a fresh connection in place of its T_ACK and then hears nothing more (it went
// away): once the repetitions are unacknowledged, the read ends as the device's end of the
// connection, not as a connection that could not be opened.
TEST_F(ModuleConnectionTest, AModuleThatEndsAFreshConnectionAndFallsSilentHasEndedIt)
{
    changeFaults([](Faults& f) {
        f.disconnectInsteadOfAck = 1;
        f.deafAfterDisconnect = true;
    });
    services::PropertyValueRead read(servicePort());
    read.setConnectionOriented(true);
    expectServiceFailure<services::DisconnectedException>([&] { read.call(Target, 0, ValuePid, 1, 1); }, 0x2010,
                                                          Ended);
    EXPECT_EQ(sentToTheModule(6), (std::vector<std::string>{"T_Connect", "data", "data", "data", "data", "T_Disconnect"}));
}

// A module that carries out a connection-oriented write and ends the connection in place of its
// T_ACK: the write may have taken effect, so it is never sent again on another connection (which
// would lack the first one's authorization, and would run a command that counts twice). It ends as
// a write whose outcome is unknown.
TEST_F(ModuleConnectionTest, AWriteTheModuleEndsInPlaceOfItsAckIsNotSentAgain)
{
    module.setKey(1, Level1Key);
    // Written at access level 1 only.
    module.setPropertyDescription(0, ValuePid, 0, 2, 15, 1);
    countCommands();
    struct Case
    {
        const char* name;
        std::function<void()> write;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"property write",
         [&] {
             services::PropertyValueWrite write(servicePort());
             write.setConnectionOriented(true);
             write.call(Target, 0, ValuePid, 1, 1, hexBytes("AA BB"), true);
         },
         [&] { EXPECT_EQ(module.getProperty(0, ValuePid), hexBytes("AA BB 02 03")); }},
        {"key write",
         [&] {
             services::KeyWrite write(servicePort());
             write.setConnectionOriented(true);
             write.call(Target, 1, NewKey);
         },
         [&] { EXPECT_EQ(module.getKey(1), NewKey); }},
        {"function property command",
         [&] {
             services::ExtendedFunctionPropertyCommand command(servicePort());
             command.setConnectionOriented(true);
             command.call(Target, CountingObject, 1, CountingPid, hexBytes("01"));
         },
         [&] { EXPECT_EQ(commands.load(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.interface().clearJournal();
        authorize();
        const std::vector<std::string> authorized{"T_Connect", "data", "T_ACK"};
        EXPECT_EQ(sentToTheModule(authorized.size()), authorized);
        bus.interface().clearJournal();
        changeFaults([](Faults& f) { f.disconnectInsteadOfAck = 1; });
        expectServiceFailure<services::WriteOutcomeUnknownException>(c.write, 0x2011,
                                                                     Unknown + Ended);
        c.check();
        EXPECT_EQ(sentToTheModule(1), std::vector<std::string>{"data"});
        EXPECT_FALSE(module.isConnected());
        module.setKey(1, Level1Key);
    }
}

// A module whose answer overtakes its T_ACK on a connection that carried data before: the answer is
// acknowledged but not taken (it may repeat an earlier one), and the module does not send it again.
// Whichever side's idle time-out then ends the connection, a read ends as the time-out of its
// answer and a write as one whose outcome is unknown: the module holds the new key.
TEST_F(ModuleConnectionTest, AnAnswerAheadOfItsAckLeavesTheOutcomeUnknown)
{
    module.setKey(1, Level1Key);
    for (const bool moduleEndsFirst : {true, false}) {
        SCOPED_TRACE(moduleEndsFirst ? "the module's idle time-out" : "this side's idle time-out");
        module.setTimeouts(std::chrono::milliseconds(3000), moduleEndsFirst ? std::chrono::milliseconds(2000)
                                                                            : std::chrono::milliseconds(20000));
        changeFaults([](Faults& f) { f.answerAheadOfAck = false; });
        authorize();
        changeFaults([](Faults& f) { f.answerAheadOfAck = true; });
        services::KeyWrite write(servicePort());
        write.setConnectionOriented(true);
        expectServiceFailure<services::WriteOutcomeUnknownException>([&] { write.call(Target, 1, NewKey); }, 0x2011,
                                                                     Unknown + "No response from device");
        EXPECT_EQ(module.getKey(1), NewKey);
        module.setKey(1, Level1Key);

        changeFaults([](Faults& f) { f.answerAheadOfAck = false; });
        read();
        changeFaults([](Faults& f) { f.answerAheadOfAck = true; });
        services::PropertyValueRead read(servicePort());
        read.setConnectionOriented(true);
        read.setProperty(services::keys::InputTimeout, 60000u);
        expectServiceFailure<services::ResponseTimeoutException>([&] { read.call(Target, 0, ValuePid, 1, 1); },
                                                                  0x2004, "No response from device");
        ASSERT_TRUE(module.waitIdle());
    }
}

}  // namespace
}  // namespace talvo::test
