#include "KernelTestSupport.h"

#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "kernel/KernelException.h"
#include "kernel/KernelManager.h"
#include "knx/ApplicationScaffolds.h"
#include "services/ServicesException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace talvo::test::kernel;
using vormek::kernel::KernelManager;
namespace knx = vormek::knx;

namespace {

// A cEMI L_Data.ind from the source to the destination carrying A_DeviceDescriptor_Response.
Bytes descriptorResponse(unsigned short source, unsigned short destination)
{
    knx::DeviceDescriptor_Response_Scaffold frame;
    frame.setSourceAddress(source);
    frame.setDestinationAddress(destination);
    frame.setPayload({0x07, 0xB0});
    Bytes bytes;
    frame.encode(bytes);
    return bytes;
}

struct Queue
{
    vormek::connector::QueueConnector owner;
    vormek::connector::ScopedQueueConnectorRxQueue queue{owner};
    knx::DeviceDescriptor_Response_Scaffold response;

    void push(const Bytes& bytes) { owner.notifyRx(std::make_shared<vormek::access::KnxPacket>(bytes)); }
};

// A port whose interface confirms negatively, and which then fails the send as a KNX port does;
// given a kind ("req T_Data_Connected"), only telegrams of that kind, the others it confirms.
class RefusingPort : public FakePort
{
public:
    explicit RefusingPort(std::string only = {})
        : _only(std::move(only))
    {
        confirming = true;
    }

    // The kind of every telegram it was given.
    std::vector<std::string> kinds() const
    {
        std::lock_guard<std::mutex> guard(_kindsLock);
        return _kinds;
    }

protected:
    bool isOpenImpl() override { return true; }
    void txImpl(vormek::connector::PacketPtr packet) override
    {
        const std::string kind = describe(packet->getBuffer());
        {
            std::lock_guard<std::mutex> guard(_kindsLock);
            _kinds.push_back(kind);
        }
        if (!_only.empty() && kind != _only) {
            FakePort::txImpl(packet);
            return;
        }
        knx::cemi::L_Data frame;
        frame.decode(packet->getBuffer());
        frame.setMessageCode(0x2E);
        frame.setConfirm(1);
        Bytes confirmation;
        frame.encode(confirmation);
        notifyRx(std::make_shared<vormek::access::KnxPacket>(confirmation));
        throw vormek::access::AccessPortException("Negative L_Data.con, the telegram was not sent");
    }

private:
    const std::string _only;
    mutable std::mutex _kindsLock;
    std::vector<std::string> _kinds;
};

// An open port that confirms every telegram, but fails the T_Connect after it was written (or before,
// as the case says); it keeps the kind of every telegram it was given.
class ConnectFailingPort : public FakePort
{
public:
    using Fail = std::function<void(ConnectFailingPort& port, const Bytes& connect)>;

    explicit ConnectFailingPort(Fail fail)
        : _fail(std::move(fail))
    {
        confirming = true;
    }

    std::vector<std::string> kinds() const
    {
        std::lock_guard<std::mutex> guard(_kindsLock);
        return _kinds;
    }

protected:
    bool isOpenImpl() override { return true; }
    void txImpl(vormek::connector::PacketPtr packet) override
    {
        const std::string kind = describe(packet->getBuffer());
        {
            std::lock_guard<std::mutex> guard(_kindsLock);
            _kinds.push_back(kind);
        }
        if (kind == "req T_Connect")
            _fail(*this, packet->getBuffer());
        else
            FakePort::txImpl(packet);
    }

private:
    Fail _fail;
    mutable std::mutex _kindsLock;
    std::vector<std::string> _kinds;
};

// A started kernel with its own transport layer over a refusing TP1 port.
std::shared_ptr<KernelManager> kernelOverRefusingPort(const std::shared_ptr<RefusingPort>& port =
                                                          std::make_shared<RefusingPort>())
{
    port->setProperty(vormek::access::keys::MediaTypes, static_cast<unsigned short>(0x02));
    auto kernel = std::make_shared<KernelManager>();
    kernel->init(port, true);
    kernel->start();
    return kernel;
}

}  // namespace

TEST(KernelRequest, MatchesByAddressesOrByFunction)
{
    const struct
    {
        Bytes telegram;
        unsigned short source;
        unsigned short destination;
        bool matches;
    } rows[] = {
        {descriptorResponse(Device, Own), Device, 0, true},
        {descriptorResponse(Device, Own), 0, 0, true},
        {descriptorResponse(Device, Own), Device, Own, true},
        {descriptorResponse(0x1106, Own), Device, 0, false},
        {descriptorResponse(Device, 0x0002), 0, Own, false},
        {telegram(0x29, knx::T_Data_Individual, 0, false, Device), Device, 0, false},  // another APCI
        {Bytes{0x29, 0x00}, 0, 0, false},                                              // undecodable
    };
    for (const auto& row : rows) {
        Queue q;
        q.push(row.telegram);
        const KernelManager::Request request(nullptr, q.queue, q.response, row.source, row.destination);
        EXPECT_EQ(static_cast<bool>(request.receiveMatching(1000)), row.matches) << describe(row.telegram);
    }

    Queue q;
    q.push(descriptorResponse(Device, Own));
    q.push(descriptorResponse(Device, Own));
    int asked = 0;
    const KernelManager::Request refusing(nullptr, q.queue, q.response, [&] {
        ++asked;
        throw Poco::Exception("matching failed");
        return true;
    });
    EXPECT_FALSE(refusing.receiveMatching(1000)) << "an exception while matching is no match";
    const KernelManager::Request accepting(nullptr, q.queue, q.response,
                                           [&] { return q.response.getSourceAddress() == Device; });
    EXPECT_TRUE(accepting.receiveMatching(1000));
    EXPECT_EQ(asked, 1);
}

TEST(KernelRequest, NothingToReceiveTimesOutAndACancelWins)
{
    Queue q;
    std::atomic<bool> cancelled{false};
    const KernelManager::Request request([&] { return cancelled.load(); }, q.queue, q.response, Device, 0);
    EXPECT_THROW(request.receiveMatching(1), Poco::TimeoutException);
    q.push(descriptorResponse(Device, Own));
    cancelled = true;
    EXPECT_THROW(request.receiveMatching(1000), vormek::services::OperationCancelledException)
        << "even a matching packet";
}

// The port refuses a negatively confirmed telegram; the kernel still reports the negative
// confirmation (for a T_Connect: the failed connection), not the port's error. (With the
// interface's local transport layer the interface confirms its own services, and the port's error
// stays.)
TEST(KernelRequest, PortRefusingANegativeConfirmationGivesTheKernelsException)
{
    const auto kernel = kernelOverRefusingPort();
    try {
        kernel->sendAndWaitForConfirm(
            std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Data_Individual)), 20000);
        FAIL() << "a refused telegram was taken as confirmed";
    } catch (const vormek::kernel::NegativeConfirmException& e) {
        EXPECT_EQ(e.code(), 0x3006);
    }
    try {
        kernel->sendAndWaitForConfirm(
            std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Data_Connected)), 20000);
        FAIL() << "a refused connection was taken as open";
    } catch (const vormek::kernel::ConnectionFailedNoResponseException& e) {
        EXPECT_EQ(e.code(), 0x300A);
    }
    kernel->stop();
}

// Each connect that the port refuses fails as a connection of its own, also when the next one
// follows at once: the first's transport connection, which the port's negative L_Data.con ends
// only on its way up through the stack, is neither taken for an open one nor ended by the second.
TEST(KernelRequest, BackToBackRefusedConnectsEachFailAsTheirOwn)
{
    const auto kernel = kernelOverRefusingPort();
    for (int i = 0; i < 50; ++i) {
        try {
            kernel->sendAndWaitForConfirm(
                std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Data_Connected)), 20000);
            ADD_FAILURE() << "a refused connection was taken as open";
        } catch (const vormek::kernel::ConnectionFailedNoResponseException& e) {
            EXPECT_EQ(e.code(), 0x300A);
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << "attempt " << i << ": " << e.className() << " " << e.displayText();
        }
        EXPECT_FALSE(kernel->hasConnection(Device)) << "attempt " << i;
    }
    kernel->stop();
}

// A T_Connect that the port fails may still have reached the device, unless the port was not open
// or the interface confirmed it negatively: its connection then stays and is ended with
// T_Disconnect when the request gives up, so that the device is not left connected until its own
// idle time-out turns other clients away.
TEST(KernelRequest, ConnectThatMayHaveGoneOutIsEndedWithADisconnect)
{
    struct Case
    {
        const char* name;
        ConnectFailingPort::Fail fail;
        int code;
        bool disconnect;
    };
    const std::vector<Case> cases = {
        {"port not open", [](ConnectFailingPort&, const Bytes&) { throw vormek::access::PortOpenException(); },
         0x1002, false},
        {"negative confirmation",
         [](ConnectFailingPort& port, const Bytes& connect) {
             knx::cemi::L_Data frame;
             frame.decode(connect);
             frame.setMessageCode(0x2E);
             frame.setConfirm(1);
             Bytes confirmation;
             frame.encode(confirmation);
             port.notifyRx(std::make_shared<vormek::access::KnxPacket>(confirmation));
             throw vormek::access::AccessPortException("Negative L_Data.con, the telegram was not sent");
         },
         0x300A, false},
        {"no confirmation",
         [](ConnectFailingPort&, const Bytes&) { throw vormek::access::LDataConfirmTimeoutException(); }, 0x300B,
         true},
        {"no acknowledgement of the server",
         [](ConnectFailingPort&, const Bytes&) { throw vormek::access::NoResponseLocalDeviceException(); }, 0x1009,
         true},
        {"exchange abandoned by a close",
         [](ConnectFailingPort&, const Bytes&) { throw Poco::TimeoutException("The connection is closing"); },
         0x3000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto port = std::make_shared<ConnectFailingPort>(c.fail);
        port->setProperty(vormek::access::keys::MediaTypes, static_cast<unsigned short>(0x02));
        auto kernel = std::make_shared<KernelManager>();
        kernel->init(port, true);
        kernel->start();
        try {
            kernel->sendAndWaitForConfirm(
                std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Data_Connected)), 20000);
            ADD_FAILURE() << "a failed connection was taken as open";
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.code(), c.code) << e.displayText();
        }
        std::vector<std::string> expected{"req T_Connect"};
        if (c.disconnect)
            expected.push_back("req T_Disconnect");
        EXPECT_EQ(port->kinds(), expected);
        EXPECT_FALSE(kernel->hasConnection(Device));
        kernel->stop();
    }
}

// An interface that confirms every T_Data_Connected negatively: the request learns it at once, and
// its connection goes on repeating the data (the device may still take it). The next request finds
// that connection still waiting for a T_ACK that nobody waits for any more: it ends it and opens
// its own, instead of being turned away by it ("Rejected").
TEST(KernelRequest, ConnectionLeftRepeatingARefusedTelegramMakesWayForTheNext)
{
    const auto port = std::make_shared<RefusingPort>("req T_Data_Connected");
    const auto kernel = kernelOverRefusingPort(port);
    for (int request = 0; request < 2; ++request) {
        try {
            kernel->sendAndWaitForConfirm(
                std::make_shared<vormek::access::KnxPacket>(telegram(0x11, knx::T_Data_Connected)), 20000);
            ADD_FAILURE() << "a refused telegram was taken as confirmed";
        } catch (const vormek::kernel::NegativeConfirmException& e) {
            EXPECT_EQ(e.code(), 0x3006);
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << "request " << request << ": " << e.className() << " " << e.displayText();
        }
        EXPECT_TRUE(kernel->hasConnection(Device));
    }
    EXPECT_EQ(port->kinds(), (std::vector<std::string>{"req T_Connect", "req T_Data_Connected", "req T_Disconnect",
                                                       "req T_Connect", "req T_Data_Connected"}));
    kernel->stop();
}

// The end of the partner's transport connection ends a wait for its answer once the queue holds
// nothing more: as a time-out when the partner said nothing in time, whichever side's idle time-out
// ended the connection (this side's T_Disconnect, or the partner's own), as a disconnect otherwise
// (the link's end). The end of an earlier connection, which a new T_Connect follows in the queue,
// does not count, and an answer still counts.
TEST(KernelRequest, TheEndOfThePartnersConnectionEndsTheWait)
{
    const Bytes answer = descriptorResponse(Device, Own);
    // The device's T_Disconnect as it comes from the bus; the transport layer publishes its own
    // forms of the end, which name the partner as the destination.
    const Bytes fromTheDevice = telegram(0x29, knx::T_Disconnect);
    const Bytes ownIndication = telegram(0x2E, knx::T_Disconnect);
    const Bytes endIndication = [] {
        knx::cemi::L_Data frame;
        frame.setDefaults();
        frame.setMessageCode(0x29);
        frame.setDestinationAddress(Device);
        knx::setT_Disconnect(frame);
        Bytes bytes;
        frame.encode(bytes);
        return bytes;
    }();
    // The transport layer's indication of the partner's own T_Disconnect names the partner.
    const Bytes partnerEnded = [&] {
        knx::cemi::L_Data frame;
        frame.decode(endIndication);
        frame.setSourceAddress(Device);
        Bytes bytes;
        frame.encode(bytes);
        return bytes;
    }();
    const Bytes connected = telegram(0x2E, knx::T_Connect);
    struct Row
    {
        const char* name;
        std::vector<Bytes> queued;
        std::string outcome;
    };
    const std::vector<Row> rows = {
        {"the link ended it", {endIndication}, "disconnected"},
        {"this side ended it for silence", {ownIndication}, "timed out"},
        {"the partner ended it for silence", {partnerEnded}, "timed out"},
        {"an earlier connection ended", {endIndication, connected}, "nothing yet"},
        {"an earlier connection timed out", {ownIndication, connected}, "nothing yet"},
        {"answered before the end", {answer, endIndication}, "answered"},
        {"answer queued behind the end", {endIndication, answer}, "answered"},
        {"the device's telegram itself", {fromTheDevice}, "nothing yet"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Queue q;
        for (const Bytes& bytes : row.queued)
            q.push(bytes);
        KernelManager::Request request(nullptr, q.queue, q.response, Device, 0);
        request.partner = Device;
        std::string outcome = "nothing yet";
        try {
            for (int i = 0; i < 4 && outcome == "nothing yet"; ++i) {
                if (request.receiveMatching(10))
                    outcome = "answered";
            }
        } catch (const vormek::services::ResponseTimeoutException&) {
            outcome = "timed out";
        } catch (const vormek::services::DisconnectedException&) {
            outcome = "disconnected";
        } catch (const Poco::TimeoutException&) {
        }
        EXPECT_EQ(outcome, row.outcome);
    }
}
