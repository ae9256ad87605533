// Device management through a real KNXnet/IP server: a client tunnelling port and a simulated module
// that is a tunnel client of its own, both on one knxd. Each benchmark starts its own knxd.
//
// RawPropertyRead and RawConnectedPropertyRead are the round trip through knxd alone: one
// A_PropertyValue_Read (connectionless, or numbered on a transport connection with both T_ACKs)
// written straight onto the client's tunnel and the module's answers taken off it, without services
// or kernel. The
// service benchmarks run the same exchange (and the identification) through the whole client stack;
// their time per request less the raw round trip is our overhead. Counters: requests and telegrams
// (everything the module received and sent, T_ACKs included) per iteration.
#include "access/core/AccessPacket.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "connector/QueueConnector.h"
#include "services/AuthorizeRequest.h"
#include "services/PropertyValueRead.h"
#include "services/ServicePortManager.h"
#include "services/procedures/ReadDeviceId.h"
#include "support/Knxd.h"
#include "support/device/CemiLData.h"
#include "support/device/KnxdModule.h"
#include "support/device/SimulatedModule.h"

#include <Poco/Logger.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using talvo::test::CemiLData;
using Bytes = std::vector<unsigned char>;
namespace services = vormek::services;

constexpr unsigned short PropertyReadApci = 0x3D5;
constexpr unsigned short PropertyResponseApci = 0x3D6;
constexpr unsigned int Level1Key = 0x11223344;

// knxd, the module on its own tunnel, and the client's open tunnelling port.
struct Setup
{
    talvo::test::Knxd knxd;
    talvo::test::SimulatedModule module{0x1105};
    std::optional<talvo::test::KnxdModule> attachment;
    std::shared_ptr<vormek::access::TunnelingPort> port = std::make_shared<vormek::access::TunnelingPort>();

    Setup()
    {
        module.setMaskVersion(0x07B0);
        module.setKey(1, Level1Key);
        for (unsigned char pid = 1; pid <= 10; ++pid)
            module.setProperty(0, pid, {0x00, 0xFA, 0x12, 0x34, 0x56, pid}, 6);
        Bytes identification = services::procedures::ReadDeviceId::PropertyReference;
        const Bytes element2 = {0x00, 0x00, 0x0C, 0x12, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
        identification.insert(identification.end(), element2.begin(), element2.end());
        module.setProperty(0, services::procedures::ReadDeviceId::IdPropertyId, identification, 10);
        attachment.emplace(module, knxd.address(), knxd.port());

        port->setIpAddress(knxd.address());
        port->setServerPort(knxd.port());
        port->setProperty(vormek::access::keys::NetworkInterface, knxd.address());
        port->open();
        module.clearJournal();
    }
    ~Setup()
    {
        port->close();
        attachment.reset();
    }

    unsigned short target() const { return attachment->address(); }
};

// Null with the reason set when knxd cannot run here (outside the test network namespace).
std::unique_ptr<Setup> makeSetup(benchmark::State& state)
{
    Poco::Logger::root().setLevel(Poco::Message::PRIO_ERROR);
    if (const std::string reason = talvo::test::Knxd::unavailableReason(); !reason.empty()) {
        state.SkipWithError(reason.c_str());
        return nullptr;
    }
    return std::make_unique<Setup>();
}

void report(benchmark::State& state, const Setup& setup, unsigned int requestsPerIteration)
{
    const double iterations = static_cast<double>(state.iterations());
    state.counters["requests"] = requestsPerIteration;
    state.counters["telegrams"] = static_cast<double>(setup.module.getJournal().size()) / iterations;
}

// Sends one telegram from the client's tunnel to the module (returns once knxd confirmed it).
void sendToModule(const Setup& setup, const Bytes& tpdu)
{
    setup.port->send(std::make_shared<vormek::access::KnxPacket>(
        CemiLData::make(CemiLData::Request, 0, setup.target(), false, tpdu).encode()));
}

// The next telegram from the module on the client's tunnel.
CemiLData receiveFromModule(const Setup& setup, vormek::connector::ScopedQueueConnectorRxQueue& queue)
{
    for (;;) {
        const auto packet = vormek::access::toKnxPacket(queue.receive(5000), false);
        const auto telegram = packet ? CemiLData::parse(packet->getBuffer()) : std::nullopt;
        if (telegram && telegram->messageCode == CemiLData::Indication && telegram->source == setup.target())
            return *telegram;
    }
}

const Bytes PropertyRead = talvo::test::tpdu::apdu(PropertyReadApci, {0x00, 0x01, 0x10, 0x01});

// The knxd round trip alone, connectionless: the request written straight onto the client's tunnel,
// the module's answer taken off it.
void RawPropertyRead(benchmark::State& state)
{
    const auto setup = makeSetup(state);
    if (!setup)
        return;
    vormek::connector::ScopedQueueConnectorRxQueue queue(*setup->port);
    for (auto _ : state) {
        sendToModule(*setup, PropertyRead);
        while (talvo::test::tpdu::apciOf(receiveFromModule(*setup, queue).tpdu) != PropertyResponseApci) {
        }
    }
    report(state, *setup, 1);
}

// The same on a transport connection, by hand: numbered request, the module's T_ACK and numbered
// answer, our T_ACK of it.
void RawConnectedPropertyRead(benchmark::State& state)
{
    namespace tpdu = talvo::test::tpdu;
    const auto setup = makeSetup(state);
    if (!setup)
        return;
    vormek::connector::ScopedQueueConnectorRxQueue queue(*setup->port);
    sendToModule(*setup, {tpdu::Connect});
    unsigned char sequence = 0;
    for (auto _ : state) {
        sendToModule(*setup, tpdu::connected(sequence, PropertyRead));
        bool acknowledged = false;
        bool answered = false;
        while (!acknowledged || !answered) {
            const CemiLData telegram = receiveFromModule(*setup, queue);
            if (tpdu::isAck(telegram.tpdu)) {
                acknowledged = true;
            } else if (tpdu::isConnectedData(telegram.tpdu)) {
                sendToModule(*setup, {tpdu::ack(tpdu::sequenceOf(telegram.tpdu))});
                answered = true;
            }
        }
        sequence = static_cast<unsigned char>((sequence + 1) & 0x0F);
    }
    sendToModule(*setup, {tpdu::Disconnect});
    report(state, *setup, 1);
}

// One property read through service, kernel and port; arg 1: connection-oriented.
void PropertyValueRead(benchmark::State& state)
{
    const auto setup = makeSetup(state);
    if (!setup)
        return;
    services::ServicePortManager manager(setup->port, true);
    services::PropertyValueRead read(manager.getServicePort());
    read.setConnectionOriented(state.range(0) != 0);
    for (auto _ : state) {
        read.call(setup->target(), 0, 1, 1, 1);
        benchmark::DoNotOptimize(read.output().getData());
    }
    report(state, *setup, 1);
}

// What reading a module costs: identification, authorisation, then ten properties, on one
// connection (the identification's device descriptor and property reads count as requests too).
void IdentifyAuthorizeAndReadTen(benchmark::State& state)
{
    const auto setup = makeSetup(state);
    if (!setup)
        return;
    services::ServicePortManager manager(setup->port, true);
    const auto port = manager.getServicePort();
    for (auto _ : state) {
        services::procedures::ReadDeviceId identify(port);
        identify.call(setup->target());
        services::AuthorizeRequest authorize(port);
        authorize.setConnectionOriented(true);
        authorize.call(setup->target(), Level1Key);
        services::PropertyValueRead read(port);
        read.setConnectionOriented(true);
        for (unsigned char pid = 1; pid <= 10; ++pid)
            read.call(setup->target(), 0, pid, 1, 1);
        benchmark::DoNotOptimize(read.output().getData());
    }
    // Descriptor, two identification property reads, authorisation, ten reads.
    report(state, *setup, 14);
}

BENCHMARK(RawPropertyRead)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RawConnectedPropertyRead)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PropertyValueRead)->Arg(0)->Arg(1)->ArgName("connected")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(IdentifyAuthorizeAndReadTen)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
