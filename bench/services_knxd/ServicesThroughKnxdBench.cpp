// Device management through a real KNXnet/IP server: a client tunnelling port and a simulated module
// that is a tunnel client of its own, both on one knxd. Each benchmark starts its own knxd. The
// module reaches knxd over a raw tunnel (RawTunnelModule: one socket of the operating system, no
// code of ours), so that nothing of ours lies on the module's side of any exchange.
//
// The anchor is AnchorPropertyRead: a minimal KNXnet/IP tunnel client of its own (RawTunnel: one UDP
// socket, no threads; CONNECT_REQUEST, TUNNELLING_REQUEST and TUNNELLING_ACK, nothing else) that runs
// one A_PropertyValue_Read (connectionless, or numbered on a transport connection with both T_ACKs)
// through the same knxd to the same module: the time a request costs without any of our code. A
// second client written apart from it (raw_tunnel_client.c beside this file, a program of its own:
// one process and one tunnel for the whole run) checks that the anchor is not slow. RawPropertyRead and
// RawConnectedPropertyRead are the same exchanges written straight onto our tunnelling port,
// without services or kernel. The service benchmarks run the exchange (and the identification)
// through the whole client stack; their time per request less the anchor's is our overhead.
// Counters: requests and telegrams (everything the module received and sent, T_ACKs included) per
// iteration.
//
// PropertyValueReadAgainstAnchor puts them side by side under the same load, in five rounds: each
// round alternates short blocks of anchor reads, second-client reads and service reads (the order
// turning from block to block) and gives a ratio ours/anchor of its own (the medians of its reads);
// the run reports the three medians over all rounds, the ratio ours/anchor (the figure the speed
// target is about), anchor/second client, each round's ratio, how many rounds are over 2.5x, and in
// its label whether the anchor agrees with the second client within 20 %. Run it alone with
//   --benchmark_filter=AgainstAnchor
#include "access/core/AccessPacket.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortKeys.h"
#include "connector/QueueConnector.h"
#include "services/AuthorizeRequest.h"
#include "services/PropertyValueRead.h"
#include "services/ServicePortManager.h"
#include "services/procedures/ReadDeviceId.h"
#include "support/ChildProcess.h"
#include "support/Knxd.h"
#include "support/device/CemiLData.h"
#include "support/device/RawTunnelModule.h"
#include "support/device/SimulatedModule.h"
#include "support/knxnetip/RawTunnel.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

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
    std::optional<talvo::test::RawTunnelModule> attachment;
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

// The anchor's client on a raw tunnel: blocking, no threads, nothing of ours below it. send returns
// once the server acknowledged the request; receiveFrom returns the module's indications (the
// server's requests that came while waiting for an acknowledge are kept for it). The server drops a
// tunnel whose requests nobody acknowledges, so a tunnel is kept only while it is being read.
class AnchorTunnel
{
public:
    explicit AnchorTunnel(const Setup& setup)
        : _tunnel(setup.knxd.address(), setup.knxd.port())
    {
    }

    void send(const Bytes& cemi)
    {
        const unsigned char sequence = _tunnel.request(cemi);
        for (;;) {
            Datagram datagram = next();
            if (datagram.kind == Datagram::Kind::Ack && datagram.sequence == sequence)
                return;
            if (datagram.kind == Datagram::Kind::Telegram)
                _kept.push_back(std::move(datagram.cemi));
        }
    }

    // The next indication from the source.
    CemiLData receiveFrom(unsigned short source)
    {
        for (;;) {
            Bytes cemi;
            if (!_kept.empty()) {
                cemi = std::move(_kept.front());
                _kept.pop_front();
            } else if (Datagram datagram = next(); datagram.kind == Datagram::Kind::Telegram) {
                cemi = std::move(datagram.cemi);
            } else {
                continue;
            }
            const auto telegram = CemiLData::parse(cemi);
            if (telegram && telegram->messageCode == CemiLData::Indication && telegram->source == source)
                return *telegram;
        }
    }

private:
    using Datagram = talvo::test::knxnetip::RawTunnel::Datagram;

    Datagram next()
    {
        Datagram datagram = _tunnel.next(5000);
        if (datagram.kind == Datagram::Kind::Nothing)
            throw std::runtime_error("the server did not answer the anchor within 5 s");
        if (datagram.kind == Datagram::Kind::Disconnect)
            throw std::runtime_error("the server ended the anchor's tunnel");
        return datagram;
    }

    talvo::test::knxnetip::RawTunnel _tunnel;
    std::deque<Bytes> _kept;
};

// The anchor's property read, answer (and, connection-oriented, both T_ACKs) included. The
// connection-oriented read runs on a transport connection the caller opened, numbered by sequence.
void anchorRead(AnchorTunnel& tunnel, const Setup& setup, bool connected, unsigned char& sequence)
{
    namespace tpdu = talvo::test::tpdu;
    const auto toModule = [&](const Bytes& data) {
        tunnel.send(CemiLData::make(CemiLData::Request, 0, setup.target(), false, data).encode());
    };
    if (!connected) {
        toModule(PropertyRead);
        while (tpdu::apciOf(tunnel.receiveFrom(setup.target()).tpdu) != PropertyResponseApci) {
        }
        return;
    }
    toModule(tpdu::connected(sequence, PropertyRead));
    bool acknowledged = false;
    bool answered = false;
    while (!acknowledged || !answered) {
        const CemiLData telegram = tunnel.receiveFrom(setup.target());
        if (tpdu::isAck(telegram.tpdu)) {
            acknowledged = true;
        } else if (tpdu::isConnectedData(telegram.tpdu)) {
            toModule({tpdu::ack(tpdu::sequenceOf(telegram.tpdu))});
            answered = true;
        }
    }
    sequence = static_cast<unsigned char>((sequence + 1) & 0x0F);
}

// Opens or closes the anchor's transport connection to the module.
void anchorConnection(AnchorTunnel& tunnel, const Setup& setup, unsigned char tpci)
{
    tunnel.send(CemiLData::make(CemiLData::Request, 0, setup.target(), false, {tpci}).encode());
}

// The anchor: one property read by the raw client; arg 1: connection-oriented.
void AnchorPropertyRead(benchmark::State& state)
{
    const auto setup = makeSetup(state);
    if (!setup)
        return;
    AnchorTunnel tunnel(*setup);
    const bool connected = state.range(0) != 0;
    if (connected)
        anchorConnection(tunnel, *setup, talvo::test::tpdu::Connect);
    unsigned char sequence = 0;
    for (auto _ : state)
        anchorRead(tunnel, *setup, connected, sequence);
    if (connected)
        anchorConnection(tunnel, *setup, talvo::test::tpdu::Disconnect);
    report(state, *setup, 1);
}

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

using Clock = std::chrono::steady_clock;

double microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The second, independent client (raw_tunnel_client.c beside this file): one process with one
// tunnel for the whole run, asked for one block of reads at a time on its standard input.
class SecondClient
{
public:
    explicit SecondClient(const Setup& setup)
    {
        // A client that died makes the next request fail with its log instead of ending the bench.
        std::signal(SIGPIPE, SIG_IGN);
        _logPath = talvo::test::makeLogFile("talvo-second-client");
        _process = talvo::test::spawnPipedProcess({TALVO_SECOND_CLIENT, setup.knxd.address(),
                                                   std::to_string(setup.knxd.port()), std::to_string(setup.target())},
                                                  _logPath);
    }
    ~SecondClient()
    {
        // The end of its input disconnects the client's tunnel and ends it.
        ::close(_process.input);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
        while (!talvo::test::hasProcessEnded(_process.pid)) {
            if (Clock::now() > deadline) {
                talvo::test::terminateProcess(_process.pid);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(_process.output);
        ::unlink(_logPath.c_str());
    }
    SecondClient(const SecondClient&) = delete;
    SecondClient& operator=(const SecondClient&) = delete;

    // The time of each read of one block as the client measured it; std::runtime_error (with the
    // client's log) when it fails.
    std::vector<double> reads(bool connected, int count)
    {
        const std::string request = std::string(connected ? "1 " : "0 ") + std::to_string(count) + "\n";
        if (::write(_process.input, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            fail();
        std::istringstream line(readLine());
        std::vector<double> times;
        for (double value = 0; line >> value;)
            times.push_back(value);
        if (static_cast<int>(times.size()) != count)
            fail();
        return times;
    }

private:
    [[noreturn]] void fail() const
    {
        throw std::runtime_error("the second client failed: " + talvo::test::logTail(_logPath));
    }

    // One line of the client's output within 30 s.
    std::string readLine()
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            if (const auto end = _pending.find('\n'); end != std::string::npos) {
                std::string line = _pending.substr(0, end);
                _pending.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd ready{_process.output, POLLIN, 0};
            if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0)
                fail();
            char chunk[4096];
            const ssize_t length = ::read(_process.output, chunk, sizeof chunk);
            if (length <= 0)
                fail();
            _pending.append(chunk, static_cast<std::size_t>(length));
        }
    }

    std::string _logPath;
    talvo::test::PipedProcess _process;
    std::string _pending;
};

// One block of the anchor's reads on a tunnel (and, connection-oriented, a transport connection)
// of its own, opened and closed outside the timing.
std::vector<double> anchorBlock(const Setup& setup, bool connected, int count)
{
    AnchorTunnel tunnel(setup);
    unsigned char sequence = 0;
    if (connected)
        anchorConnection(tunnel, setup, talvo::test::tpdu::Connect);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        anchorRead(tunnel, setup, connected, sequence);
        times.push_back(microsecondsSince(start));
    }
    if (connected)
        anchorConnection(tunnel, setup, talvo::test::tpdu::Disconnect);
    return times;
}

// One block of service reads on a service port of its own (its first read, which opens the
// connection, is not timed).
std::vector<double> serviceBlock(const Setup& setup, bool connected, int count)
{
    services::ServicePortManager manager(setup.port, true);
    services::PropertyValueRead read(manager.getServicePort());
    read.setConnectionOriented(connected);
    read.call(setup.target(), 0, 1, 1, 1);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        read.call(setup.target(), 0, 1, 1, 1);
        times.push_back(microsecondsSince(start));
    }
    return times;
}

// What a run of PropertyValueReadAgainstAnchor reports (see the top of the file).
void reportAgainstAnchor(benchmark::State& state, const std::vector<std::vector<double>>& anchor,
                         const std::vector<std::vector<double>>& second, const std::vector<std::vector<double>>& ours)
{
    constexpr double RoundLimit = 2.5;
    constexpr double Agreement = 0.2;
    const auto joined = [](const std::vector<std::vector<double>>& rounds) {
        std::vector<double> all;
        for (const auto& round : rounds)
            all.insert(all.end(), round.begin(), round.end());
        return all;
    };
    const double anchorMedian = median(joined(anchor));
    const double secondMedian = median(joined(second));
    const double ourMedian = median(joined(ours));
    state.counters["anchor_us"] = anchorMedian;
    state.counters["second_us"] = secondMedian;
    state.counters["ours_us"] = ourMedian;
    state.counters["ratio"] = anchorMedian > 0 ? ourMedian / anchorMedian : 0;
    const double anchorToSecond = secondMedian > 0 ? anchorMedian / secondMedian : 0;
    state.counters["anchor_to_second"] = anchorToSecond;
    int over = 0;
    for (std::size_t round = 0; round < ours.size(); ++round) {
        const double anchorRound = median(anchor[round]);
        const double ratio = anchorRound > 0 ? median(ours[round]) / anchorRound : 0;
        state.counters["round" + std::to_string(round + 1)] = ratio;
        over += ratio > RoundLimit ? 1 : 0;
    }
    state.counters["rounds_over_2.5x"] = over;
    state.SetLabel(std::abs(anchorToSecond - 1) <= Agreement ? "anchor within 20 % of the second client"
                                                             : "anchor NOT within 20 % of the second client");
}

// Rounds of the anchor, the second client and the service read, alternately in blocks of
// BlockReads (the order turning from block to block), each client with a transport connection of
// its own per block (connection-oriented), so the module serves one client at a time; arg 1:
// connection-oriented. One iteration is one round; its time is the service reads' total.
void PropertyValueReadAgainstAnchor(benchmark::State& state)
{
    constexpr int Blocks = 5;
    constexpr int BlockReads = 20;
    enum Client { Anchor, Second, Ours, Clients };
    const auto setup = makeSetup(state);
    if (!setup)
        return;
    const bool connected = state.range(0) != 0;
    std::array<std::vector<std::vector<double>>, Clients> times;
    try {
        SecondClient second(*setup);
        for (auto _ : state) {
            for (auto& rounds : times)
                rounds.emplace_back();
            double total = 0;
            for (int block = 0; block < Blocks; ++block) {
                for (int turn = 0; turn < Clients; ++turn) {
                    const int client = (block + turn) % Clients;
                    std::vector<double> reads = client == Anchor ? anchorBlock(*setup, connected, BlockReads)
                                                : client == Second ? second.reads(connected, BlockReads)
                                                                   : serviceBlock(*setup, connected, BlockReads);
                    if (client == Ours) {
                        for (const double took : reads)
                            total += took;
                    }
                    times[client].back().insert(times[client].back().end(), reads.begin(), reads.end());
                }
            }
            state.SetIterationTime(total / 1e6);
        }
    } catch (const Poco::Exception& e) {
        state.SkipWithError(e.displayText().c_str());
        return;
    } catch (const std::runtime_error& e) {
        state.SkipWithError(e.what());
        return;
    }
    reportAgainstAnchor(state, times[Anchor], times[Second], times[Ours]);
}

BENCHMARK(AnchorPropertyRead)->Arg(0)->Arg(1)->ArgName("connected")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RawPropertyRead)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RawConnectedPropertyRead)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PropertyValueRead)->Arg(0)->Arg(1)->ArgName("connected")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PropertyValueReadAgainstAnchor)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("connected")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(IdentifyAuthorizeAndReadTen)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
