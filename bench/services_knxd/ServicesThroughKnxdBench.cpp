// Device management through a real KNXnet/IP server: a client tunnelling port and a simulated module
// that is a tunnel client of its own, both on one knxd. Each benchmark starts its own knxd.
//
// The anchor is AnchorPropertyRead: a minimal KNXnet/IP tunnel client of its own (one UDP socket of
// the operating system, blocking receives, no threads; CONNECT_REQUEST, TUNNELLING_REQUEST and
// TUNNELLING_ACK, nothing else) that runs one A_PropertyValue_Read (connectionless, or numbered on
// a transport connection with both T_ACKs) through the same knxd to the same module: the time a
// request costs without any of our code. A second client written apart from it
// (raw_tunnel_client.py beside this file, run with python3) checks that the anchor is not slow.
// RawPropertyRead and RawConnectedPropertyRead are the same exchanges written straight onto our
// tunnelling port, without services or kernel. The service benchmarks run the exchange (and the
// identification) through the whole client stack; their time per request less the anchor's is our
// overhead. Counters: requests and telegrams (everything the module received and sent, T_ACKs
// included) per iteration.
//
// PropertyValueReadAgainstAnchor puts them side by side under the same load: it alternates short
// blocks of anchor reads, second-client reads and service reads and reports the three medians, the
// ratio ours/anchor (the figure the speed target is about) and anchor/second client. Run it alone
// with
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
#include "support/device/KnxdModule.h"
#include "support/device/SimulatedModule.h"

#include <Poco/Logger.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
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

// The anchor's client: a KNXnet/IP tunnel over one connected UDP socket of the operating system,
// written from the protocol alone: blocking receives, no threads, nothing of ours below it. send
// returns once the server acknowledged the request; receiveFrom acknowledges each
// TUNNELLING_REQUEST of the server at once and returns the module's indications. The server drops
// a tunnel whose requests nobody acknowledges, so a tunnel is kept only while it is being read.
class RawTunnel
{
public:
    RawTunnel(const std::string& server, unsigned short port)
        : _socket(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, server.c_str(), &local.sin_addr);
        sockaddr_in remote = local;
        remote.sin_port = htons(port);
        const timeval timeout{5, 0};
        socklen_t length = sizeof _own;
        if (_socket < 0 || ::bind(_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || ::connect(_socket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0
            || ::setsockopt(_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0
            || ::getsockname(_socket, reinterpret_cast<sockaddr*>(&_own), &length) != 0) {
            if (_socket >= 0)
                ::close(_socket);
            throw std::runtime_error("the anchor's socket cannot reach the server");
        }
        Bytes request = header(0x0205, 26);
        appendEndpoint(request);
        appendEndpoint(request);
        request.insert(request.end(), {0x04, 0x04, 0x02, 0x00});  // tunnel, link layer
        write(request);
        for (;;) {
            const Bytes response = next();
            if (serviceOf(response) == 0x0206 && response.size() > 7 && response[7] == 0) {
                _channel = response[6];
                return;
            }
        }
    }
    ~RawTunnel()
    {
        Bytes request = header(0x0209, 16);
        request.insert(request.end(), {_channel, 0x00});
        appendEndpoint(request);
        write(request);
        ::close(_socket);
    }
    RawTunnel(const RawTunnel&) = delete;
    RawTunnel& operator=(const RawTunnel&) = delete;

    void send(const Bytes& cemi)
    {
        Bytes request = header(0x0420, 10 + cemi.size());
        request.insert(request.end(), {0x04, _channel, _sendSequence, 0x00});
        request.insert(request.end(), cemi.begin(), cemi.end());
        write(request);
        for (;;) {
            const Bytes frame = next();
            if (serviceOf(frame) == 0x0421 && frame.size() >= 10 && frame[8] == _sendSequence)
                break;
            keep(frame);
        }
        ++_sendSequence;
    }

    // The next indication from the source.
    CemiLData receiveFrom(unsigned short source)
    {
        for (;;) {
            Bytes cemi;
            if (!_received.empty()) {
                cemi = std::move(_received.front());
                _received.erase(_received.begin());
            } else {
                const Bytes frame = next();
                if (serviceOf(frame) != 0x0420 || frame.size() <= 10)
                    continue;
                cemi = take(frame);
            }
            const auto telegram = CemiLData::parse(cemi);
            if (telegram && telegram->messageCode == CemiLData::Indication && telegram->source == source)
                return *telegram;
        }
    }

private:
    static Bytes header(unsigned short service, std::size_t length)
    {
        return {0x06, 0x10, static_cast<unsigned char>(service >> 8), static_cast<unsigned char>(service),
                static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    }
    static unsigned short serviceOf(const Bytes& frame)
    {
        return frame.size() < 6 ? 0 : static_cast<unsigned short>(frame[2] << 8 | frame[3]);
    }
    void appendEndpoint(Bytes& bytes) const
    {
        const auto* ip = reinterpret_cast<const unsigned char*>(&_own.sin_addr.s_addr);
        const unsigned short port = ntohs(_own.sin_port);
        bytes.insert(bytes.end(), {0x08, 0x01, ip[0], ip[1], ip[2], ip[3], static_cast<unsigned char>(port >> 8),
                                   static_cast<unsigned char>(port)});
    }
    void write(const Bytes& bytes) { ::send(_socket, bytes.data(), bytes.size(), 0); }
    Bytes next()
    {
        Bytes frame(512);
        const ssize_t length = ::recv(_socket, frame.data(), frame.size(), 0);
        if (length < 0)
            throw std::runtime_error("the server did not answer the anchor within 5 s");
        frame.resize(static_cast<std::size_t>(length));
        return frame;
    }
    // A server request that came while waiting for an acknowledge: acknowledged, kept for receive.
    void keep(const Bytes& frame)
    {
        if (serviceOf(frame) == 0x0420 && frame.size() > 10)
            _received.push_back(take(frame));
    }
    // Acknowledges the server's request and returns its cEMI.
    Bytes take(const Bytes& frame)
    {
        Bytes ack = header(0x0421, 10);
        ack.insert(ack.end(), {0x04, _channel, frame[8], 0x00});
        write(ack);
        return Bytes(frame.begin() + 10, frame.end());
    }

    const int _socket;
    sockaddr_in _own{};
    unsigned char _channel = 0;
    unsigned char _sendSequence = 0;
    std::vector<Bytes> _received;
};

// The anchor's property read, answer (and, connection-oriented, both T_ACKs) included. The
// connection-oriented read runs on a transport connection the caller opened, numbered by sequence.
void anchorRead(RawTunnel& tunnel, const Setup& setup, bool connected, unsigned char& sequence)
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
void anchorConnection(RawTunnel& tunnel, const Setup& setup, unsigned char tpci)
{
    tunnel.send(CemiLData::make(CemiLData::Request, 0, setup.target(), false, {tpci}).encode());
}

// The anchor: one property read by the raw client; arg 1: connection-oriented.
void AnchorPropertyRead(benchmark::State& state)
{
    const auto setup = makeSetup(state);
    if (!setup)
        return;
    RawTunnel tunnel(setup->knxd.address(), setup->knxd.port());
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

// The second, independent client (raw_tunnel_client.py beside this file) for one block of reads:
// the time of each read as it measured it; empty when it failed (its output is then printed).
std::vector<double> pythonReads(const Setup& setup, bool connected, int reads)
{
    char logPath[] = "/tmp/talvo-raw-client-XXXXXX";
    const int log = ::mkstemp(logPath);
    if (log < 0)
        return {};
    ::close(log);
    const std::string script = std::string(TALVO_BENCH_SOURCE_DIR) + "/raw_tunnel_client.py";
    const pid_t pid = talvo::test::spawnProcess({"python3", script, setup.knxd.address(),
                                                 std::to_string(setup.knxd.port()), std::to_string(setup.target()),
                                                 connected ? "1" : "0", std::to_string(reads)},
                                                logPath);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (!talvo::test::hasProcessEnded(pid)) {
        if (Clock::now() > deadline) {
            talvo::test::terminateProcess(pid);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<double> times;
    std::ifstream output(logPath);
    for (double value = 0; output >> value;)
        times.push_back(value);
    if (static_cast<int>(times.size()) != reads) {
        std::fprintf(stderr, "raw_tunnel_client.py: %s\n", talvo::test::logTail(logPath).c_str());
        times.clear();
    }
    ::unlink(logPath);
    return times;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The anchor, the second client and the service read, alternately in blocks of BlockReads, each
// client with a tunnel (the clients of their own) and a transport connection (connection-oriented)
// of its own per block, opened and closed outside the timing, so the module serves one client at a
// time; arg 1: connection-oriented. One iteration is all blocks; its time is the service reads'
// total. Counters: the medians per request in microseconds of the anchor, of the service read
// ("ours") and of the second client ("python"), "ratio" (ours over the anchor: the figure the
// speed target is about) and "anchor_to_python" (how close the anchor is to the second client).
void PropertyValueReadAgainstAnchor(benchmark::State& state)
{
    constexpr int Blocks = 10;
    constexpr int BlockReads = 20;
    const auto setup = makeSetup(state);
    if (!setup)
        return;
    const bool connected = state.range(0) != 0;
    std::vector<double> anchor;
    std::vector<double> ours;
    std::vector<double> python;
    for (auto _ : state) {
        double total = 0;
        for (int block = 0; block < Blocks; ++block) {
            try {
                RawTunnel tunnel(setup->knxd.address(), setup->knxd.port());
                unsigned char sequence = 0;
                if (connected)
                    anchorConnection(tunnel, *setup, talvo::test::tpdu::Connect);
                for (int i = 0; i < BlockReads; ++i) {
                    const Clock::time_point start = Clock::now();
                    anchorRead(tunnel, *setup, connected, sequence);
                    anchor.push_back(microsecondsSince(start));
                }
                if (connected)
                    anchorConnection(tunnel, *setup, talvo::test::tpdu::Disconnect);
            } catch (const std::runtime_error& e) {
                state.SkipWithError(e.what());
                return;
            }

            const std::vector<double> pythonBlock = pythonReads(*setup, connected, BlockReads);
            python.insert(python.end(), pythonBlock.begin(), pythonBlock.end());

            services::ServicePortManager manager(setup->port, true);
            services::PropertyValueRead read(manager.getServicePort());
            read.setConnectionOriented(connected);
            read.call(setup->target(), 0, 1, 1, 1);  // opens the connection
            for (int i = 0; i < BlockReads; ++i) {
                const Clock::time_point start = Clock::now();
                read.call(setup->target(), 0, 1, 1, 1);
                const double took = microsecondsSince(start);
                ours.push_back(took);
                total += took;
            }
        }
        state.SetIterationTime(total / 1e6);
    }
    const double anchorMedian = median(anchor);
    const double ourMedian = median(ours);
    const double pythonMedian = median(python);
    state.counters["anchor_us"] = anchorMedian;
    state.counters["ours_us"] = ourMedian;
    state.counters["python_us"] = pythonMedian;
    state.counters["ratio"] = anchorMedian > 0 ? ourMedian / anchorMedian : 0;
    state.counters["anchor_to_python"] = pythonMedian > 0 ? anchorMedian / pythonMedian : 0;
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
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(IdentifyAuthorizeAndReadTen)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
