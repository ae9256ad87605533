// The bus monitor describes every telegram it records: a copy of the packet's metadata with the
// packet's own description written into it.
#include "connector/Packet.h"
#include "connector/TagPacket.h"

#include <benchmark/benchmark.h>

namespace {

using vormek::connector::Packet;
using vormek::connector::TagPacket;

void PacketToPropertyCollection(benchmark::State& state) {
    Packet packet(static_cast<std::size_t>(state.range(0)));
    packet.setConnectorDescription("KNX USB Interface");
    for (auto _ : state)
        benchmark::DoNotOptimize(packet.toPropertyCollection());
}
// A short group telegram, a long cEMI frame, a full HID report's worth.
BENCHMARK(PacketToPropertyCollection)->Arg(11)->Arg(64)->Arg(255);

void TagPacketToPropertyCollection(benchmark::State& state) {
    TagPacket tag("KNX bus connected", 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(tag.toPropertyCollection());
}
BENCHMARK(TagPacketToPropertyCollection);

}  // namespace
