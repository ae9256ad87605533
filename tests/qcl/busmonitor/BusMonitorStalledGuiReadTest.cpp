// A bus monitor that cannot keep up never holds up its port. The page captures a port with a
// simulated module behind it; the monitor is kept busy with one telegram (a filter that holds it)
// while more telegrams come in and the GUI thread runs a read on the same port, as the program's
// read does. The read succeeds and the port's other listeners get its telegrams while the monitor
// is still busy; the monitor keeps what came in its intake and, once it goes on, records all of it.
// (What the intake cannot hold is counted: the model's tests; the page shows the count: the page's
// tests.)
#include "support/RecordingPage.h"

#include "qtsupport/RecordingDialogs.h"
#include "support/PortManagerAtEnd.h"
#include "services/PropertyValueRead.h"
#include "services/ServicePortManager.h"
#include "support/HeldFilter.h"
#include "support/HexBytes.h"
#include "support/ProbePatience.h"
#include "support/busmon/BusmonPackets.h"
#include "support/device/ModuleBus.h"
#include "support/device/SimulatedModule.h"
#include "vormek/access/busmonitor/BusMonitorModel.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include "access/core/KnxPort.h"
#include "stack/core/AbstractStack.h"

#include <Poco/Exception.h>
#include <boost/signals2/connection.hpp>

#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace qcl {
namespace {

namespace busmon = talvo::test::busmon;

constexpr unsigned short ModuleAddress = 0x1105;
constexpr unsigned char Pid = 61;
constexpr unsigned short FloodGroup = 0x0F01;  // 1/7/1, from 1.2.1
constexpr unsigned short ProbeGroup = 0x0F02;

template <class Condition>
bool waitFor(Condition condition, bool processEvents)
{
    const auto deadline = std::chrono::steady_clock::now() + talvo::test::ProbePatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (processEvents)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What another listener of the port got.
struct Seen
{
    std::atomic<int> packets{0};
    std::atomic<int> answers{0};  // of the module
};

busmon::Bytes groupTelegram(unsigned short group)
{
    busmon::LData telegram;
    telegram.source = 0x1201;
    telegram.destination = group;
    return telegram.cemi();
}

// The captured port, with the module behind it, and the page; the port leaves the port manager
// before the bus goes.
class BusMonitorStalledGuiReadTest : public ::testing::Test
{
protected:
    BusMonitorStalledGuiReadTest()
    {
        talvo::test::shutDownPortManagerAtEnd();
        module.setProperty(0, Pid, talvo::test::hexBytes("00 01 02 03"), 2);
        bus.attach(module);
        portId = MultiAccessPortManager::instance()->addUserPort(bus.port());
        recording = std::make_unique<talvo::test::RecordingPage>();
    }

    ~BusMonitorStalledGuiReadTest() override
    {
        recording.reset();
        MultiAccessPortManager::instance()->removeUserPort(portId);
    }

    talvo::test::ModuleBus bus;
    talvo::test::SimulatedModule module{ModuleAddress};
    int portId = 0;
    talvo::test::RecordingDialogs dialogs;
    std::unique_ptr<talvo::test::RecordingPage> recording;
};

TEST_F(BusMonitorStalledGuiReadTest, AReadOnTheCapturedPortIsNotHeldUpByAMonitorThatCannotKeepUp)
{
    constexpr int Flood = 200;
    BusMonitorModel& model = recording->model();
    Filters filters = model.filters();
    auto held = std::make_shared<talvo::test::HeldFilter>(FloodGroup);
    filters.add(held);
    model.setFilters(filters);
    const talvo::test::LetGoAtEnd letGoAtEnd(*held);
    bus.inject(groupTelegram(ProbeGroup));
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 1; }, true)) << "the page does not capture the port";

    // Another listener of the port, as the port manager's is: it counts what the port reports and
    // the module's answers among it.
    const auto seen = std::make_shared<Seen>();
    const boost::signals2::scoped_connection listener =
        bus.port()->getPacketSignal().connect([seen](vormek::connector::PacketPtr packet, int) {
            ++seen->packets;
            const auto& bytes = packet->getBuffer();
            if (bytes.size() > 5 && bytes[0] == busmon::code::LDataInd && bytes[4] == ModuleAddress >> 8 &&
                bytes[5] == (ModuleAddress & 0xFF))
                ++seen->answers;
        });

    // The port has reported the whole flood before the read begins.
    const auto reported = std::make_shared<std::atomic<int>>(0);
    const boost::signals2::scoped_connection counter =
        bus.port()->getStack()->getImmediateRxSignal().connect([reported](vormek::connector::PacketPtr) {
            ++*reported;
        });
    std::thread flood([&] {
        for (int n = 0; n < Flood; ++n)
            bus.inject(groupTelegram(FloodGroup));
    });
    flood.join();
    ASSERT_EQ(held->judging.get_future().wait_for(talvo::test::ProbePatience), std::future_status::ready);
    ASSERT_TRUE(waitFor([&] { return *reported == Flood; }, false));

    // The GUI thread reads from the module while the monitor is held.
    try {
        vormek::services::ServicePortManager services(bus.port(), true);
        vormek::services::PropertyValueRead read(services.getServicePort());
        EXPECT_TRUE(read.call(ModuleAddress, 0, Pid, 2, 1));
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << "the read failed: " << e.displayText();
    }
    EXPECT_TRUE(waitFor([&] { return seen->answers > 0; }, false)) << "the port's listeners wait behind the monitor";
    EXPECT_EQ(static_cast<int>(model.intakeBacklog()), seen->packets.load());  // the flood and the read

    // The rows are the probe and everything that followed it.
    held->letGo();
    EXPECT_TRUE(waitFor([&] { return !model.hasPendingTelegrams() && model.rowCount() == 1 + seen->packets; }, true))
        << model.rowCount() << " rows, " << seen->packets << " seen";
    EXPECT_EQ(model.lostTelegramCount(), 0u);
}

}  // namespace
}  // namespace qcl
