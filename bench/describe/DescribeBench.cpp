// Telegrams per second of the packet describe, per telegram what a recording does with it: the
// packet made from the received bytes and stamped as a port stamps it, then its description, the
// packet's metadata and the described frame, taken into a collection of the telegram's own, as the
// bus monitor takes it. No packet is made or described once for several telegrams. Beside it, in
// the same run and over the same frames, the rate of tshark's full-tree decode (tshark -V, its
// start-up measured and subtracted) and our rate as a multiple of tshark's:
//   Corpus   the KNXnet/IP datagrams of the recorded-frame corpus (the services, the cEMI messages
//            of every kind, an L_Data.ind of every application service, knxd's answers);
//   Capture  with TALVO_DESCRIBE_CAPTURE=<capture file>, the KNXnet/IP datagrams of that capture
//            (any file tshark reads; the UDP payloads that tshark takes for KNXnet/IP), such as a
//            tunnelling session with knxd that record-knxd-capture.py beside this file records.
// Every rate is given by the clock ("telegrams/s", "x_tshark") and by the processor time spent
// ("cpu_telegrams/s", "x_tshark_cpu"): on a busy machine the second leaves out the time that
// other programs held the processor. Without a tshark figure: every protocol's recorded frames (the
// KNXnet/IP datagrams and the object-server, host-security, stack RPC, USB HID and FT1.2 frames
// that tshark does not decode), and the cEMI L_Data telegram alone.
#include "access/core/AccessPacket.h"
#include "access/core/PortKeys.h"
#include "frame/FrameKeys.h"
#include "frame/knx/LPDU.h"
#include "support/ProtocolCorpus.h"
#include "support/TestEnvironment.h"
#include "utility/PropertyCollection.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

using vormek::access::AccessPacket;
using vormek::access::KnxNetIpPacket;
using vormek::utility::PropertyCollection;
using Datagrams = std::vector<std::vector<unsigned char>>;

namespace {

// Frames in tshark's capture of a workload: enough that its decode outweighs its start-up.
constexpr std::size_t TsharkFrames = 250000;
// Start-up runs, of which the quickest counts.
constexpr int StartupRuns = 3;

struct Rates {
    double clock = 0;
    double processor = 0;
};

// tshark's rates per workload, for the ratios of the describe that follows it.
std::map<std::string, Rates> tsharkRates;

struct Seconds {
    double clock;
    double processor;
};

double processorSecondsOfChildren() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double processorSecondsOfThisThread() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

Seconds secondsOfTshark(const Datagrams& datagrams) {
    char path[] = "/tmp/talvo-describe-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("cannot create a temporary capture file");
    ::close(fd);
    talvo::test::writeCapture(datagrams, path);
    const double processorBefore = processorSecondsOfChildren();
    const auto start = std::chrono::steady_clock::now();
    const auto result = talvo::test::runCommand(std::string("tshark -V -r ") + path + " >/dev/null 2>&1");
    const auto stop = std::chrono::steady_clock::now();
    const double processor = processorSecondsOfChildren() - processorBefore;
    ::unlink(path);
    if (result.exitCode != 0)
        throw std::runtime_error("tshark failed");
    return {std::chrono::duration<double>(stop - start).count(), processor};
}

// tshark -V over the datagrams, repeated up to TsharkFrames.
void tsharkFullTree(benchmark::State& state, const std::string& workload, const Datagrams& datagrams) {
    if (!talvo::test::hasProgram("tshark") || !talvo::test::hasProgram("text2pcap")) {
        state.SkipWithError("tshark or text2pcap missing");
        return;
    }
    Datagrams capture;
    while (capture.size() < TsharkFrames)
        capture.insert(capture.end(), datagrams.begin(), datagrams.end());
    Rates& rates = tsharkRates[workload];
    for (auto _ : state) {
        Seconds startup = secondsOfTshark({datagrams.front()});
        for (int run = 1; run < StartupRuns; ++run) {
            const Seconds again = secondsOfTshark({datagrams.front()});
            startup = {std::min(startup.clock, again.clock), std::min(startup.processor, again.processor)};
        }
        const Seconds full = secondsOfTshark(capture);
        const double decoded = static_cast<double>(capture.size() - 1);
        const double clock = full.clock - startup.clock;
        const double processor = full.processor - startup.processor;
        state.SetIterationTime(clock);
        rates.clock = clock > 0 ? decoded / clock : 0;
        rates.processor = processor > 0 ? decoded / processor : 0;
    }
    state.counters["telegrams/s"] = rates.clock;
    state.counters["cpu_telegrams/s"] = rates.processor;
    state.counters["frames"] = static_cast<double>(capture.size());
}

// A frame as a port receives it: its bytes and the protocol name it is described under.
struct Frame {
    std::vector<unsigned char> bytes;
    std::string protocol;
};
using Frames = std::vector<Frame>;

Frames knxNetIpFrames(const Datagrams& datagrams) {
    Frames frames;
    for (const auto& datagram : datagrams)
        frames.push_back({datagram, vormek::access::KnxNetIpProtocolName});
    return frames;
}

// One telegram of a recording: the packet the port makes of the bytes (a KNXnet/IP one as its
// socket layer makes it), stamped with the time, the interface and the port's id, and its
// description as the bus monitor takes it.
PropertyCollection recordTelegram(const Frame& frame) {
    std::shared_ptr<AccessPacket> packet;
    if (frame.protocol == vormek::access::KnxNetIpProtocolName) {
        packet = std::make_shared<KnxNetIpPacket>(frame.bytes);
    } else {
        packet = std::make_shared<AccessPacket>(frame.bytes);
        packet->setProtocol(frame.protocol);
    }
    packet->updateTimestamp();
    packet->setConnectorDescription("10.201.0.1");
    packet->setMetadataProperty(vormek::access::keys::PortId, 1);
    return packet->toPropertyCollection();
}

// What each pass describes, counted once before the clock starts (a pass that also brings the
// process to the state of a recording under way): the keys of all descriptions, and the frames that
// got no description of their bytes (no frame name), only the packet's own keys.
struct Described {
    std::size_t keys = 0;
    std::size_t undescribed = 0;
};

Described described(const Frames& frames) {
    Described counts;
    for (const Frame& frame : frames) {
        const PropertyCollection description = recordTelegram(frame);
        std::vector<std::string> keys;
        description.getKeys(keys);
        counts.keys += keys.size();
        if (!description.hasProperty(vormek::frame::keys::FrameName))
            ++counts.undescribed;
    }
    return counts;
}

// Records every frame, each as a telegram of its own, for as long as the benchmark asks; with a
// tshark figure of the workload, the rates as multiples of tshark's.
void recordTelegrams(benchmark::State& state, const std::string& workload, const Frames& frames) {
    const Described counts = described(frames);
    std::size_t telegrams = 0;
    const double processorStart = processorSecondsOfThisThread();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const Frame& frame : frames)
            benchmark::DoNotOptimize(recordTelegram(frame));
        telegrams += frames.size();
    }
    const double clock = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double processor = processorSecondsOfThisThread() - processorStart;
    const Rates rates{static_cast<double>(telegrams) / clock, static_cast<double>(telegrams) / processor};
    state.counters["telegrams/s"] = rates.clock;
    state.counters["cpu_telegrams/s"] = rates.processor;
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["keys/telegram"] = static_cast<double>(counts.keys) / static_cast<double>(frames.size());
    state.counters["undescribed"] = static_cast<double>(counts.undescribed);
    if (counts.undescribed == frames.size())
        state.SkipWithError("no frame got a description of its bytes");
    const auto tshark = tsharkRates.find(workload);
    if (tshark != tsharkRates.end() && tshark->second.clock > 0 && tshark->second.processor > 0) {
        state.counters["x_tshark"] = rates.clock / tshark->second.clock;
        state.counters["x_tshark_cpu"] = rates.processor / tshark->second.processor;
    }
}

// ---------------------------------------------------------------------------------------------
// The recorded-frame corpus.

const Datagrams& corpusDatagrams() {
    static const Datagrams datagrams = [] {
        Datagrams all;
        for (const talvo::test::CorpusFrame& frame : talvo::test::readDescribeCorpus(TALVO_SOURCE_DIR))
            all.push_back(frame.datagram);
        return all;
    }();
    return datagrams;
}

void BM_TsharkFullTreeCorpus(benchmark::State& state) {
    tsharkFullTree(state, "corpus", corpusDatagrams());
}
BENCHMARK(BM_TsharkFullTreeCorpus)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DescribeCorpus(benchmark::State& state) {
    static const Frames frames = knxNetIpFrames(corpusDatagrams());
    recordTelegrams(state, "corpus", frames);
}
BENCHMARK(BM_DescribeCorpus)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// An outside capture.

// The UDP payloads of the capture's KNXnet/IP frames, in capture order, as tshark finds them.
Datagrams captureDatagrams(const std::string& path) {
    const auto result =
        talvo::test::runCommand("tshark -r '" + path + "' -Y 'kip && udp' -T fields -e udp.payload 2>/dev/null");
    if (result.exitCode != 0)
        throw std::runtime_error("tshark cannot read " + path);
    Datagrams datagrams;
    std::istringstream lines(result.output);
    std::string hex;
    while (std::getline(lines, hex)) {
        hex.erase(std::remove(hex.begin(), hex.end(), ':'), hex.end());
        if (hex.empty() || hex.size() % 2 != 0)
            continue;
        std::vector<unsigned char> datagram;
        for (std::size_t i = 0; i < hex.size(); i += 2)
            datagram.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        datagrams.push_back(std::move(datagram));
    }
    if (datagrams.empty())
        throw std::runtime_error("no KNXnet/IP frame in " + path);
    return datagrams;
}

const bool captureRegistered = [] {
    const char* path = std::getenv("TALVO_DESCRIBE_CAPTURE");
    if (path == nullptr || *path == '\0')
        return false;
    std::shared_ptr<Datagrams> datagrams;
    try {
        datagrams = std::make_shared<Datagrams>(captureDatagrams(path));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "TALVO_DESCRIBE_CAPTURE: %s\n", error.what());
        return false;
    }
    benchmark::RegisterBenchmark("BM_TsharkFullTreeCapture",
                                 [datagrams](benchmark::State& state) { tsharkFullTree(state, "capture", *datagrams); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    // Nothing of the SDK is used before main: its key texts may not be made yet (packets made here
    // once lost their protocol that way, and every describe of them stopped at once).
    benchmark::RegisterBenchmark("BM_DescribeCapture",
                                 [datagrams](benchmark::State& state) {
                                     static const Frames frames = knxNetIpFrames(*datagrams);
                                     recordTelegrams(state, "capture", frames);
                                 })
        ->MinTime(3)  // several passes over the capture: a figure is not one stretch of the machine's time
        ->Unit(benchmark::kMillisecond);
    return true;
}();

// ---------------------------------------------------------------------------------------------
// Without tshark.

void BM_DescribeAllProtocols(benchmark::State& state) {
    static const Frames frames = [] {
        Frames all;
        for (const talvo::test::ProtocolFrame& frame : talvo::test::readProtocolCorpus(TALVO_SOURCE_DIR))
            all.push_back({frame.bytes, frame.protocol});
        return all;
    }();
    recordTelegrams(state, "all protocols", frames);
}
BENCHMARK(BM_DescribeAllProtocols)->Unit(benchmark::kMicrosecond);

// The cEMI L_Data telegram alone, as the bus monitor describes it.
void BM_DescribeLData(benchmark::State& state) {
    // A group write of 1/2/2 from 1.1.1.
    const std::vector<unsigned char> cemi{0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x0A, 0x02, 0x01, 0x00, 0x81};
    for (auto _ : state) {
        PropertyCollection description;
        vormek::frame::knx::LPDU(cemi.data(), cemi.size(), true).toProperties(description);
        benchmark::DoNotOptimize(description);
    }
    state.counters["telegrams/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DescribeLData)->Unit(benchmark::kMicrosecond);

}  // namespace
