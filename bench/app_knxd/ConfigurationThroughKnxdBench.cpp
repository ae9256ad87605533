// Reading and writing the configuration of a 5B0.1 module with production interface through a real
// KNXnet/IP server (the module a tunnel client of its own on the same knxd). The time per iteration
// is that of one whole read or write procedure, round trips through knxd included.
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "app/device/TargetDevice.h"
#include "support/Knxd.h"
#include "support/device/KivoModule.h"
#include "support/device/KnxdModule.h"

#include <Poco/Logger.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

using talvo::test::KivoModule;

struct Setup
{
    talvo::test::Knxd knxd;
    talvo::test::SimulatedModule module{0x1105};
    KivoModule kivo{module, talvo::test::KivoProfile::Module5B01, 0x0800};
    std::optional<talvo::test::KnxdModule> attachment;
    std::shared_ptr<vormek::access::TunnelingPort> port = std::make_shared<vormek::access::TunnelingPort>();
    talvo::TargetDevice device;

    Setup()
    {
        attachment.emplace(module, knxd.address(), knxd.port());
        port->setIpAddress(knxd.address());
        port->setServerPort(knxd.port());
        port->setProperty(vormek::access::keys::NetworkInterface, knxd.address());
        port->open();
        device.setIndividualAddress(attachment->address());
        device.setAuthorizeKeyOemProd(KivoModule::OemKey);
        device.read(port, false);
    }
    ~Setup()
    {
        port->close();
        attachment.reset();
    }
};

std::unique_ptr<Setup> makeSetup(benchmark::State& state)
{
    Poco::Logger::root().setLevel(Poco::Message::PRIO_ERROR);
    if (const std::string reason = talvo::test::Knxd::unavailableReason(); !reason.empty()) {
        state.SkipWithError(reason.c_str());
        return nullptr;
    }
    return std::make_unique<Setup>();
}

void ReadConfiguration(benchmark::State& state)
{
    const auto setup = makeSetup(state);
    if (!setup)
        return;
    for (auto _ : state)
        setup->device.read(setup->port, false);
}
BENCHMARK(ReadConfiguration)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteConfiguration(benchmark::State& state)
{
    const auto setup = makeSetup(state);
    if (!setup)
        return;
    setup->device.setItemValue(4, {0x00, 0xFA, 0x01, 0x02, 0x03, 0x09});
    for (auto _ : state)
        setup->device.write(setup->port, {"Serial Number", "Manufacturer Data"}, false);
}
BENCHMARK(WriteConfiguration)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
