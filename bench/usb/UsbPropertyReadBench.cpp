// One property read through the whole USB road: service, service port, protocol kernel, USB port
// with its confirmation wait, report transport and driver, a hidraw node (a socket pair of the fake
// sysfs), the simulated USB interface with its device model and line, and a simulated module that
// answers at once; and back. Compare with the in-process road of the services benchmark.
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortEnumerator.h"
#include "io/usb/UsbDriverImpl.h"
#include "services/PropertyValueRead.h"
#include "services/ServicePortManager.h"
#include "support/device/SimulatedModule.h"
#include "support/usb/FakeSysfs.h"
#include "support/usb/SimulatedUsbInterface.h"

#include <Poco/Logger.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr unsigned short Target = 0x1105;
constexpr unsigned int OffersCEmi = 4;

struct Bench
{
    talvo::test::FakeSysfs sysfs;
    talvo::test::SimulatedUsbInterface usb{sysfs, OffersCEmi};
    talvo::test::SimulatedModule module{Target};
    std::shared_ptr<vormek::access::UsbPort> port = std::make_shared<vormek::access::UsbPort>();
    std::unique_ptr<vormek::services::ServicePortManager> manager;

    Bench()
    {
        Poco::Logger::root().setLevel(Poco::Message::PRIO_ERROR);
        vormek::access::UsbPortEnumerator::initSupportedIds();
        vormek::io::usb::UsbDriverImpl::refreshDeviceList();
        module.setProperty(0, 1, {0x00, 0xFA, 0x12, 0x34, 0x56, 0x01}, 6);
        usb.line().attach(module);
        port->open(0);
        if (!port->isOpen())
            throw std::runtime_error("the USB port did not open");
        manager = std::make_unique<vormek::services::ServicePortManager>(port, true);
    }
    ~Bench()
    {
        manager.reset();
        port->close();
        usb.line().detach(module);
    }
};

void UsbPropertyValueRead(benchmark::State& state)
{
    Bench bench;
    vormek::services::PropertyValueRead read(bench.manager->getServicePort());
    for (auto _ : state) {
        read.call(Target, 0, 1, 1, 1);
        benchmark::DoNotOptimize(read.output().getData());
    }
}
BENCHMARK(UsbPropertyValueRead)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
