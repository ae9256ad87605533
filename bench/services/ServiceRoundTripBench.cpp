// One management request and its answer through the whole client stack: service, service port,
// protocol kernel (link layer), KNX port with its confirmation wait, to a simulated module on an
// in-process bus that answers at once, and back. The time per iteration is an upper bound of our
// stack's overhead: it also holds the scripted interface's and the module's thread hand-overs.
// Beside it, how soon a cancel ends a request that waits for the interface.
#include "access/core/PortKeys.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/PropertyValueRead.h"
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "support/device/ModuleBus.h"
#include "support/device/SimulatedModule.h"

#include <Poco/Logger.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <memory>

namespace {

constexpr unsigned short Target = 0x1105;

// The bus, the module and the service port of one remote device procedure.
struct Bench
{
    talvo::test::ModuleBus bus;
    talvo::test::SimulatedModule module{Target};
    std::unique_ptr<vormek::services::ServicePortManager> manager;

    Bench()
    {
        Poco::Logger::root().setLevel(Poco::Message::PRIO_ERROR);
        module.setMaskVersion(0x07B0);
        for (unsigned char pid = 1; pid <= 10; ++pid)
            module.setProperty(0, pid, {0x00, 0xFA, 0x12, 0x34, 0x56, pid}, 6);
        bus.attach(module);
        manager = std::make_unique<vormek::services::ServicePortManager>(bus.port(), true);
    }
    ~Bench()
    {
        manager.reset();
        bus.detach(module);
    }
};

void PropertyValueReadRoundTrip(benchmark::State& state)
{
    Bench bench;
    vormek::services::PropertyValueRead read(bench.manager->getServicePort());
    for (auto _ : state) {
        read.call(Target, 0, 1, 1, 1);
        benchmark::DoNotOptimize(read.output().getData());
    }
}
BENCHMARK(PropertyValueReadRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What identifying a module costs: the mask version, then ten properties.
void IdentificationSequence(benchmark::State& state)
{
    Bench bench;
    const auto port = bench.manager->getServicePort();
    for (auto _ : state) {
        vormek::services::DeviceDescriptorType0Read descriptor(port);
        descriptor.call(Target);
        vormek::services::PropertyValueRead read(port);
        for (unsigned char pid = 1; pid <= 10; ++pid)
            read.call(Target, 0, pid, 1, 1);
        benchmark::DoNotOptimize(read.output().getData());
    }
}
BENCHMARK(IdentificationSequence)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// How soon a cancel ends a connection-oriented request whose T_Connect waits for the interface's
// confirmation (which comes a second later): the time from cancel to the call's end.
void CancelWhileTheConnectWaitsForItsConfirmation(benchmark::State& state)
{
    Bench bench;
    bench.bus.port()->setProperty(vormek::access::keys::LDataConfirmTimeout, 3000u);
    bench.bus.interface().setAnswerDelay(std::chrono::milliseconds(1000));
    const auto port = bench.manager->getServicePort();
    for (auto _ : state) {
        bench.bus.interface().clearJournal();
        auto running = std::async(std::launch::async, [&] {
            vormek::services::PropertyValueRead read(port);
            read.setConnectionOriented(true);
            try {
                read.call(Target, 0, 1, 1, 1);
            } catch (const vormek::services::OperationCancelledException&) {
            }
        });
        if (!bench.bus.interface().waitForRequests(1)) {
            state.SkipWithError("the T_Connect did not go out");
            break;
        }
        const auto cancelled = std::chrono::steady_clock::now();
        port->cancel();
        running.get();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count());
    }
}
BENCHMARK(CancelWhileTheConnectWaitsForItsConfirmation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)
    ->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
