// The routing port's traffic: routing indications through the receive path and its link-layer
// filters up to the port's listeners, and one send that waits for its echo and confirmation.
#include "access/core/AccessPacket.h"
#include "access/ip/routing/RoutingPort.h"

#include <Poco/Logger.h>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

using vormek::access::KnxNetIpPacket;
using vormek::access::KnxPacket;
using vormek::access::RoutingPort;

// ROUTING_INDICATION of a group write 1/2/3 = 1 from 1.1.5.
const std::vector<unsigned char> Indication{0x06, 0x10, 0x05, 0x30, 0x00, 0x11, 0x29, 0x00, 0xBC,
                                            0xE0, 0x11, 0x05, 0x0A, 0x03, 0x01, 0x00, 0x81};

void RoutingIndicationsReceived(benchmark::State& state)
{
    Poco::Logger::root().setLevel(Poco::Message::PRIO_ERROR);
    RoutingPort port;
    port.setProperty("knx.layer", 1u);
    port.setNotificationsEnabled(true);
    std::atomic<long> delivered{0};
    boost::signals2::scoped_connection connection =
        port.getPacketSignal().connect([&](vormek::connector::PacketPtr, int) { ++delivered; });
    const auto packet = std::make_shared<KnxNetIpPacket>(Indication);
    for (auto _ : state)
        port.onKnxNetIpPacket(packet);
    state.SetItemsProcessed(state.iterations());
    state.counters["delivered"] = static_cast<double>(delivered.load());
}
BENCHMARK(RoutingIndicationsReceived);

void SendAtDelayZero(benchmark::State& state)
{
    Poco::Logger::root().setLevel(Poco::Message::PRIO_ERROR);
    RoutingPort port;
    port.setProperty("knx.ip.routing.network_interface", std::string("10.201.0.1"));
    port.setProperty("knx.ip.routing.delay_time", 0u);
    try {
        port.open();
    } catch (const Poco::Exception& e) {
        state.SkipWithError(("no test interface here: " + e.displayText()).c_str());
        return;
    }
    const std::vector<unsigned char> request{0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x03, 0x01, 0x00, 0x81};
    for (auto _ : state)
        port.send(std::make_shared<KnxPacket>(request));
    port.close();
}
BENCHMARK(SendAtDelayZero)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
