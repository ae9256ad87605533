// What the bus monitor's intake spends on the column texts of a telegram, beside the description
// the texts are read from. Each iteration takes the next packet of the test corpus (group and
// property services, connections, extended frames, additional information, LL-ACKs, local
// management, KNXnet/IP frames).
#include "support/busmon/BusmonPackets.h"
#include "vormek/access/busmonitor/TelegramInterpreter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

namespace ti = qcl::TelegramInterpreter;
using vormek::utility::PropertyCollection;

std::vector<vormek::connector::PacketPtr> corpusPackets()
{
    std::vector<vormek::connector::PacketPtr> packets;
    for (const talvo::test::busmon::NamedSample& sample : talvo::test::busmon::sampleCorpus()) {
        packets.push_back(sample.protocol == "knx" ? talvo::test::busmon::knxPacket(sample.bytes)
                                                   : talvo::test::busmon::knxNetIpPacket(sample.bytes));
    }
    return packets;
}

// Every column the model fills for a new row, in its order.
void interpret(const PropertyCollection& properties, benchmark::State& state)
{
    QString texts[] = {ti::serviceText(properties), ti::sourceAddressText(properties, false),
        ti::destinationAddressText(properties, false), ti::controlText(properties), ti::priorityText(properties),
        ti::hopCountText(properties), ti::tpciText(properties), ti::transportSequenceText(properties),
        ti::apciText(properties), ti::applicationDataText(properties), ti::additionalInfoText(properties),
        ti::linkLayerAckText(properties), ti::startItemText(properties), ti::numberOfItemsText(properties),
        ti::securityServiceText(properties), ti::securitySequenceText(properties)};
    benchmark::DoNotOptimize(texts);
}

void BM_ColumnTexts(benchmark::State& state)
{
    std::vector<PropertyCollection> descriptions;
    for (const auto& packet : corpusPackets())
        descriptions.push_back(packet->toPropertyCollection());
    std::size_t next = 0;
    for (auto _ : state) {
        interpret(descriptions[next], state);
        next = (next + 1) % descriptions.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColumnTexts);

void BM_DescribeAndColumnTexts(benchmark::State& state)
{
    const auto packets = corpusPackets();
    std::size_t next = 0;
    for (auto _ : state) {
        interpret(packets[next]->toPropertyCollection(), state);
        next = (next + 1) % packets.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DescribeAndColumnTexts);

}  // namespace
