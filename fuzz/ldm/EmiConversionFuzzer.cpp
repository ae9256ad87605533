// Feeds arbitrary bytes to the EMI1/EMI2 <-> cEMI conversions, as a KNX port does with every
// message of an EMI interface. The first byte picks the EMI1 layer; each conversion must either
// succeed or refuse the message with a Poco::Exception (anything else escapes and is reported).
#include "knx/EmiConversion.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

template <typename Convert>
void probe(const Convert& convert)
{
    std::vector<unsigned char> output;
    try {
        convert(output);
    } catch (const Poco::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const unsigned int layers[] = {0, 1, 2, 4, 8, 16};
    const unsigned int layer = layers[data[0] % 6];
    const std::vector<unsigned char> message(data + 1, data + size);
    using namespace vormek::knx;
    probe([&](std::vector<unsigned char>& out) { convertEmi1ToEmiC(message, out, layer); });
    probe([&](std::vector<unsigned char>& out) { convertEmi2ToEmiC(message, out); });
    probe([&](std::vector<unsigned char>& out) { convertEmiCToEmi1(message, out); });
    probe([&](std::vector<unsigned char>& out) { convertEmiCToEmi2(message, out); });
    return 0;
}
