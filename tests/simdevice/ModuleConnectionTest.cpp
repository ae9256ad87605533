// The SDK's transport connections to the simulated module on the in-process bus, where the module's
// fault switches make the cases that a real bus shows now and then: its T_Disconnect of an idle
// connection crossing the next T_Connect, a line that loses every connection-oriented telegram, a
// module that never answers. What the SDK put on the wire is read from the interface's journal.
#include "support/CancelledRequest.h"
#include "support/device/ModuleServiceTest.h"

#include "services/PropertyValueRead.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace talvo::test {
namespace {

namespace services = vormek::services;

constexpr unsigned char ValuePid = 61;

class ModuleConnectionTest : public ModuleServiceTest
{
protected:
    ModuleConnectionTest() { module.setProperty(0, ValuePid, hexBytes("00 01 02 03"), 2); }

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

    // The transport telegrams the port put on the wire since the last clearJournal ("T_Connect",
    // "T_Disconnect", "data"; its T_ACKs of the answers, which may still be on their way when the
    // answer is taken, are left out).
    std::vector<std::string> sentToTheModule()
    {
        std::vector<std::string> kinds;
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

// The module's T_Disconnect of its idle connection crossed the next T_Connect: it refuses nothing.
// The request's data has not gone out, so a new connection carries it, and it is answered.
TEST_F(ModuleConnectionTest, DisconnectCrossingTheConnectIsNoRefusal)
{
    changeFaults([](Faults& f) { f.disconnectBeforeConnect = 1; });
    read();
    // The T_Disconnect comes before the data went out or after (the module then took the data on
    // the connection it accepted after its T_Disconnect, before this side opened another).
    const auto sent = sentToTheModule();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "T_Connect"), 2);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "T_Disconnect"), 0);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "data");
    EXPECT_TRUE(module.isConnected());
}

// A line on which every connection-oriented telegram is lost (its L_Data.con is negative): the
// request ends with the negative confirmation after its answer wait, while its connection repeats
// the data as a transport connection does (sent four times in all; the module keeps its connection
// longer than that). The next request does not meet that connection's refusal: it ends it, opens
// its own, and is answered once the line carries again.
TEST_F(ModuleConnectionTest, LineLosingConnectedDataRepeatsItAndTheNextRequestIsAnswered)
{
    module.setTimeouts(std::chrono::milliseconds(3000), std::chrono::seconds(20));
    readOnALosingLine(0x2004, "No response from device (received negative L_Data.con)");
    EXPECT_EQ(sentToTheModule(), (std::vector<std::string>{"T_Connect", "data", "data", "data", "data"}));
    bus.interface().clearJournal();
    read();
    EXPECT_EQ(sentToTheModule(), (std::vector<std::string>{"T_Disconnect", "T_Connect", "data"}));
}

// The same line with a module that ends its idle connection after 6 s, while the request still
// waits for its answer: the request ends with the module's T_Disconnect (it is the device that
// ended the connection), and the next request opens a connection of its own.
TEST_F(ModuleConnectionTest, ConnectionTheModuleEndsBeforeTheRequestWasAcknowledged)
{
    const auto start = std::chrono::steady_clock::now();
    readOnALosingLine(0x2010, "Connection Disconnected");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9000));
    bus.interface().clearJournal();
    read();
    EXPECT_EQ(sentToTheModule(), (std::vector<std::string>{"T_Connect", "data"}));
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
}

}  // namespace
}  // namespace talvo::test
