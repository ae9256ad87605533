// Cost of rebuilding the port property browser: the access-port dock reruns setPropertyCollection on
// every property change of the shown port, so a rebuild of 200 mixed keys has to stay well below
// what a user notices.
#include "core/RGBType.h"
#include "core/propertybrowser/extension/PropertyCollectionWidget.h"
#include "utility/PropertyAttributes.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <fmt/format.h>

using namespace vormek::utility;

namespace {

// One entry of each kind the port settings use, in turn.
PropertyCollection makeCollection(int count, std::vector<std::string>& keys)
{
    PropertyCollection collection;
    for (int i = 0; i < count; ++i) {
        const std::string key = fmt::format("knx.setting_{:03}", i);
        keys.push_back(key);
        switch (i % 10) {
        case 0:
            collection.setProperty(key, static_cast<Poco::UInt32>(i));
            setMaximum(collection, key, 1000);
            break;
        case 1:
            collection.setProperty(key, static_cast<Poco::Int32>(-i));
            break;
        case 2:
            collection.setProperty(key, fmt::format("text {}", i));
            setDescription(collection, key, fmt::format("Text {}", i));
            break;
        case 3:
            collection.setProperty(key, i % 2 == 0);
            break;
        case 4:
            collection.setProperty(key, static_cast<Poco::UInt32>(1));
            setEnumItems(collection, key, {{"Off", 0}, {"On", 1}, {"Auto", 2}});
            break;
        case 5:
            collection.setProperty(key, std::vector<unsigned char>{1, 2, 3, 4, 5, 6});
            break;
        case 6:
            collection.setProperty(key, static_cast<Poco::UInt16>(0x1100 + i));
            setKnxAddressIsIndividual(collection, key, true);
            break;
        case 7:
            collection.setProperty(key, 0.5 * i);
            break;
        case 8:
            collection.setProperty(key, qcl::RGBType{10, 20, 30});
            break;
        default:
            collection.setProperty(key, static_cast<Poco::UInt8>(i));
            setReadOnly(collection, key, true);
            break;
        }
    }
    return collection;
}

void BM_SetPropertyCollection(benchmark::State& state)
{
    std::vector<std::string> keys;
    const PropertyCollection collection = makeCollection(static_cast<int>(state.range(0)), keys);
    qcl::PropertyTreeWidget widget;
    for (auto _ : state) {
        widget.updateValues(collection);
        widget.setPropertyCollection(keys, "", "");
    }
}
BENCHMARK(BM_SetPropertyCollection)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
