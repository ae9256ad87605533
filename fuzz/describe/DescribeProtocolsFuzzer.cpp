// Arbitrary bytes through the telegram description as packets and recordings reach it: the first
// input byte picks the protocol name (one of the nine, or an unknown one that lets detection
// decide) or the protocol id; the rest are the frame. The same input also feeds the object-server
// item decoding (service code, start item, number of items, data) and the field-schema lookups,
// whose frame names come from saved recordings. Only the frame layer's exceptions and the
// KNXnet/IP parser's refusal may come out; anything else stops the fuzzer.
#include "describe/FieldSchema.h"
#include "describe/FrameDescription.h"
#include "describe/KivoDecoding.h"
#include "frame/FrameException.h"
#include "utility/PropertyCollection.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vormek::frame;
using vormek::utility::PropertyCollection;

namespace {

const std::string ProtocolNames[] = {"knx",      "KNXnet/IP",     "usb",
                                     "stack_rpc", "kivo",         "kivo.tcp",
                                     "ft12",      "Yt KIVOnet/IP", "kivo.host_security",
                                     "recorded without a protocol"};
constexpr std::size_t NameCount = sizeof(ProtocolNames) / sizeof(ProtocolNames[0]);

template <class Call>
void describeTolerantly(ProtocolId protocol, Call&& call) {
    try {
        call();
    } catch (const FrameException&) {
    } catch (const Poco::Exception& refused) {
        // The parser refuses a KNXnet/IP header it does not accept.
        const bool knxNetIp = protocol == KnxNetIpProtocolId || protocol == KivoKnxNetIpProtocolId;
        if (!knxNetIp || refused.code() != 0)
            std::abort();
    }
}

void describe(std::uint8_t selector, const std::uint8_t* frame, std::size_t size) {
    PropertyCollection properties;
    if (selector < NameCount) {
        const std::string& name = ProtocolNames[selector];
        const ProtocolId id = getProtocolId(name);
        describeTolerantly(id != UnknownProtocol ? id : detectProtocol(frame, size),
                           [&] { toProperties(properties, frame, size, name); });
    } else {
        const auto id = static_cast<ProtocolId>(static_cast<int>(selector) - 128);
        describeTolerantly(id, [&] { toProperties(properties, frame, size, id); });
    }
}

void decodeItems(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return;
    PropertyCollection properties;
    const auto startItem = static_cast<unsigned short>((data[1] << 8) | data[2]);
    const auto count = static_cast<unsigned short>((data[3] << 8) | data[4]);
    try {
        kivo::itemsToProperties(properties, data[0], startItem, count, std::vector<unsigned char>(data + 5, data + size));
    } catch (const FrameException&) {
    }
}

void lookUpSchemas(const std::uint8_t* data, std::size_t size) {
    const std::string frameName(reinterpret_cast<const char*>(data), size);
    for (int id = -1; id <= 10; ++id) {
        FieldDescriptions descriptions;
        getFieldNames(static_cast<ProtocolId>(id), frameName);
        getFieldDescriptions(static_cast<ProtocolId>(id), frameName, descriptions);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The describers view the bytes; a private copy keeps the fuzzer's input untouched.
    std::vector<std::uint8_t> frame(data + 1, data + size);
    describe(data[0], frame.empty() ? nullptr : frame.data(), frame.size());
    decodeItems(data, size);
    lookUpSchemas(data + 1, size - 1);
    return 0;
}
