// Cost of the property collection's hot paths on collections of the size ports and decoded
// telegrams have (a few dozen dotted keys).
#include "utility/PropertyCollection.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

using Poco::Dynamic::Var;
using vormek::utility::PropertyCollection;

namespace {

constexpr int RealisticSize = 64;

// Key i joins family i % 5 with "setting_" and i padded to at least two digits, so every key is
// distinct: i = 7 gives "knx.usb.setting_07", and i = 100 would give "knx.setting_100".
std::vector<std::string> makeKeys(int count)
{
    static const char* const families[] = {"knx", "knx.ip.tunneling", "knx.usb", "port", "frame"};
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(fmt::format("{}.setting_{:02}", families[i % 5], i));
    return keys;
}

PropertyCollection makeCollection(const std::vector<std::string>& keys)
{
    PropertyCollection collection;
    // Each key's value is its index as an unsigned int, so every key exists before timing starts.
    for (std::size_t i = 0; i < keys.size(); ++i)
        collection.setProperty(keys[i], static_cast<unsigned int>(i));
    return collection;
}

void BM_SetExistingProperty(benchmark::State& state)
{
    const auto keys = makeKeys(RealisticSize);
    PropertyCollection collection = makeCollection(keys);
    std::size_t i = 0;
    for (auto _ : state)
    {
        // Cycling i through all 64 keys makes every call overwrite a present key rather than
        // insert one, with a changed value each time.
        collection.setProperty(keys[i % keys.size()], static_cast<unsigned int>(i));
        ++i;
    }
}
BENCHMARK(BM_SetExistingProperty);

// A frame describer fills a fresh collection field by field.
void BM_DescribeIntoFreshCollection(benchmark::State& state)
{
    const auto keys = makeKeys(static_cast<int>(state.range(0)));
    const Var byteValue(static_cast<unsigned char>(0x29));
    for (auto _ : state)
    {
        // Made inside the loop, so each iteration also times the collection's construction and
        // destruction, not only the range(0) insertions.
        PropertyCollection collection;
        for (const auto& key : keys)
            collection.setProperty(key, byteValue);
        benchmark::DoNotOptimize(collection);
    }
    // Items are the setProperty calls, so the reported rate is insertions per second for both 16
    // and 64 keys.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DescribeIntoFreshCollection)->Arg(16)->Arg(RealisticSize);

void BM_GetExistingProperty(benchmark::State& state)
{
    const auto keys = makeKeys(RealisticSize);
    const PropertyCollection collection = makeCollection(keys);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(collection.getProperty(keys[i++ % keys.size()]));
}
BENCHMARK(BM_GetExistingProperty);

void BM_GetMissingPropertyWithDefault(benchmark::State& state)
{
    const PropertyCollection collection = makeCollection(makeKeys(RealisticSize));
    // Every generated key ends in "setting_NN", so this key is never present and each call returns
    // the fallback.
    const std::string missing = "knx.ip.routing.multicast_address";
    const Var fallback(0u);
    for (auto _ : state)
        benchmark::DoNotOptimize(collection.getProperty(missing, fallback));
}
BENCHMARK(BM_GetMissingPropertyWithDefault);

// Handing a packet's description to the user interface copies the whole collection.
void BM_CopyCollection(benchmark::State& state)
{
    const PropertyCollection collection = makeCollection(makeKeys(RealisticSize));
    for (auto _ : state)
    {
        // A fresh copy of all 64 entries is built and destroyed every iteration.
        PropertyCollection copy(collection);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyCollection);

} // namespace
