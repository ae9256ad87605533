// Packets from one open port through the port holder and the port manager into a multi-access
// port: once to its packet callback (the bus monitor's road), once through its packetIndication
// signal to a receiver on the GUI thread (a queued call per packet). As with a real interface, the
// packets come in on a reader thread of the port and go on from its notification thread; the GUI
// thread only receives. Run the Release build by hand; items per second is the figure.
#include "qcl/vormek/access/connection/support/TestPort.h"
#include "vormek/access/connection/MultiAccessPort.h"
#include "vormek/access/connection/MultiAccessPortManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using talvo::test::TestPort;

constexpr int PacketsPerRound = 20000;

struct OpenTestPort {
    OpenTestPort()
    {
        static int argc = 1;
        static char name[] = "qcl_ports_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        TestPort::registerType();
        manager = qcl::MultiAccessPortManager::instance();
        for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
            manager->disablePortType(type);
        port = TestPort::make("bench");
        portId = manager->addUserPort(ConnectorPtr(port));
        manager->open(portId);
    }
    ~OpenTestPort() { manager->shutdown(); }

    qcl::MultiAccessPortManager* manager = nullptr;
    TestPort::Ptr port;
    int portId = 0;
};

OpenTestPort& openPort()
{
    static OpenTestPort open;
    return open;
}

// The port's reader thread: hands one round of received packets to the port.
std::thread readRound(OpenTestPort& open)
{
    return std::thread([port = open.port] {
        for (int i = 0; i < PacketsPerRound; ++i)
            port->deliverPacket(0);
    });
}

void BM_PacketsToTheMultiAccessPortCallback(benchmark::State& state)
{
    OpenTestPort& open = openPort();
    qcl::MultiAccessPort multi;
    multi.addAccessPort(open.portId);
    std::atomic<int> received{0};
    std::mutex mutex;
    std::condition_variable roundIn;
    multi.setPacketCallback([&](std::shared_ptr<vormek::connector::Packet>, int) {
        if (++received < PacketsPerRound)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        roundIn.notify_one();
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        received = 0;
        std::thread reader = readRound(open);
        roundIn.wait(lock, [&] { return received == PacketsPerRound; });
        lock.unlock();
        reader.join();
    }
    state.SetItemsProcessed(state.iterations() * PacketsPerRound);
}

void BM_PacketsThroughPacketIndicationToTheGuiThread(benchmark::State& state)
{
    OpenTestPort& open = openPort();
    qcl::MultiAccessPort multi;
    multi.addAccessPort(open.portId);
    int received = 0;
    QEventLoop loop;
    QObject receiver;
    QObject::connect(&multi, &qcl::MultiAccessPort::packetIndication, &receiver,
                     [&](const PacketPtr&, int) {
                         if (++received == PacketsPerRound)
                             loop.quit();
                     }, Qt::QueuedConnection);
    for (auto _ : state) {
        received = 0;
        std::thread reader = readRound(open);
        loop.exec();  // the GUI thread sleeps until its events come, as a window's does
        reader.join();
    }
    state.SetItemsProcessed(state.iterations() * PacketsPerRound);
}

// The reference: the same number of queued calls carrying a packet from another thread to a
// receiver on the GUI thread, with nothing of ours between.
void BM_BareQueuedCallsToTheGuiThread(benchmark::State& state)
{
    openPort();  // the application object
    int received = 0;
    QEventLoop loop;
    QObject receiver;
    const PacketPtr packet = std::make_shared<vormek::connector::Packet>();
    for (auto _ : state) {
        received = 0;
        std::thread sender([&] {
            for (int i = 0; i < PacketsPerRound; ++i)
                QMetaObject::invokeMethod(&receiver, [&, copy = packet] {
                    if (++received == PacketsPerRound)
                        loop.quit();
                }, Qt::QueuedConnection);
        });
        loop.exec();
        sender.join();
    }
    state.SetItemsProcessed(state.iterations() * PacketsPerRound);
}

}  // namespace

BENCHMARK(BM_BareQueuedCallsToTheGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PacketsToTheMultiAccessPortCallback)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PacketsThroughPacketIndicationToTheGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
