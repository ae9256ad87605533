// Telegrams per second of the packet describe over the whole recorded-frame corpus: every frame of
// every protocol (the KNXnet/IP services, the cEMI messages of every kind, an L_Data.ind of every
// application service, knxd's answers, object-server, host-security, stack RPC, USB HID and FT1.2
// frames), each an access packet that describes itself into a fresh collection through the
// telegram description, as for the bus monitor. Beside it, in the same run, the rate of tshark's
// full-tree decode of the KNXnet/IP frames (tshark -r <capture> -V, its start-up measured and
// subtracted), and our rate as a multiple of tshark's. A third figure isolates the cEMI L_Data
// telegram alone.
#include "access/core/AccessPacket.h"
#include "frame/knx/LPDU.h"
#include "support/ProtocolCorpus.h"
#include "support/TestEnvironment.h"
#include "utility/PropertyCollection.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

using talvo::test::CorpusFrame;
using vormek::access::AccessPacket;
using vormek::utility::PropertyCollection;

namespace {

// Copies of the corpus in tshark's capture: enough frames that its decode outweighs its start-up.
constexpr std::size_t TsharkCopies = 1500;
// Start-up runs, of which the quickest counts.
constexpr int StartupRuns = 3;

const std::vector<CorpusFrame>& corpus() {
    static const std::vector<CorpusFrame> frames = talvo::test::readDescribeCorpus(TALVO_SOURCE_DIR);
    return frames;
}

double tsharkTelegramsPerSecond = 0;

double secondsOfTshark(const std::vector<std::vector<unsigned char>>& datagrams) {
    char path[] = "/tmp/talvo-describe-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("cannot create a temporary capture file");
    ::close(fd);
    talvo::test::writeCapture(datagrams, path);
    const auto start = std::chrono::steady_clock::now();
    const auto result = talvo::test::runCommand(std::string("tshark -V -r ") + path + " >/dev/null 2>&1");
    const auto stop = std::chrono::steady_clock::now();
    ::unlink(path);
    if (result.exitCode != 0)
        throw std::runtime_error("tshark failed");
    return std::chrono::duration<double>(stop - start).count();
}

void BM_TsharkFullTree(benchmark::State& state) {
    if (!talvo::test::hasProgram("tshark") || !talvo::test::hasProgram("text2pcap")) {
        state.SkipWithError("tshark or text2pcap missing");
        return;
    }
    std::vector<std::vector<unsigned char>> datagrams;
    for (std::size_t copy = 0; copy < TsharkCopies; ++copy) {
        for (const auto& frame : corpus())
            datagrams.push_back(frame.datagram);
    }
    for (auto _ : state) {
        double startup = secondsOfTshark({corpus().front().datagram});
        for (int run = 1; run < StartupRuns; ++run)
            startup = std::min(startup, secondsOfTshark({corpus().front().datagram}));
        const double full = secondsOfTshark(datagrams);
        const double decode = full - startup;
        state.SetIterationTime(decode);
        tsharkTelegramsPerSecond = decode > 0 ? static_cast<double>(datagrams.size() - 1) / decode : 0;
    }
    state.counters["telegrams/s"] = tsharkTelegramsPerSecond;
    state.counters["frames"] = static_cast<double>(datagrams.size());
}
BENCHMARK(BM_TsharkFullTree)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The packets of every protocol's recorded frames.
const std::vector<std::shared_ptr<AccessPacket>>& packets() {
    static const std::vector<std::shared_ptr<AccessPacket>> made = [] {
        std::vector<std::shared_ptr<AccessPacket>> all;
        for (const talvo::test::ProtocolFrame& frame : talvo::test::readProtocolCorpus(TALVO_SOURCE_DIR)) {
            auto packet = std::make_shared<AccessPacket>(frame.bytes);
            packet->setProtocol(frame.protocol);
            all.push_back(packet);
        }
        return all;
    }();
    return made;
}

// Describes every packet once, each into a fresh collection.
void describeCorpus() {
    for (const auto& packet : packets()) {
        PropertyCollection description;
        packet->toProperties(description);
        benchmark::DoNotOptimize(description);
    }
}

void BM_DescribeCorpus(benchmark::State& state) {
    std::size_t telegrams = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        describeCorpus();
        telegrams += packets().size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = static_cast<double>(telegrams) / seconds;
    state.counters["telegrams/s"] = rate;
    state.counters["frames"] = static_cast<double>(packets().size());
    if (tsharkTelegramsPerSecond > 0)
        state.counters["x_tshark"] = rate / tsharkTelegramsPerSecond;
}
BENCHMARK(BM_DescribeCorpus)->Unit(benchmark::kMicrosecond);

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
