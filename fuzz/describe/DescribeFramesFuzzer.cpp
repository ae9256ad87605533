// Arbitrary bytes through every describer of recorded frames: the cEMI dispatch, the KNXnet/IP
// service-frame parser (versions 0x10 and 0x20), object-server frames with their items and their
// TCP form, the host-security frames, stack RPC packets and FT1.2 frames. Only the exceptions that
// the frames document may come out, where they document them; anything else stops the fuzzer. The
// recorded-frame corpus of the tests seeds the run when no corpus folder is given.
#include "frame/FrameException.h"
#include "frame/ft12/Ft12Frames.h"
#include "frame/ip/ServiceFrameParser.h"
#include "frame/kivo/KivoItems.h"
#include "frame/kivo/KivoService.h"
#include "frame/kivosecurity/KivoSecureFrames.h"
#include "frame/knx/Busmonitor.h"
#include "frame/knx/CemiDispatch.h"
#include "frame/knx/Rf.h"
#include "frame/stack_rpc/YtRpcPacket.h"
#include "utility/PropertyCollection.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace vormek::frame;
using vormek::utility::PropertyCollection;

namespace {

// Runs the call; a frame exception is a documented answer to bad bytes.
template <class Call>
void tolerateFrameExceptions(Call&& call) {
    try {
        call();
    } catch (const FrameException&) {
    }
}

template <class Frame>
void describeIfLongEnough(std::uint8_t* data, std::size_t size) {
    if (size < Frame::minimumSize)
        return;
    Frame frame(data, size, true);
    PropertyCollection properties;
    frame.toProperties(properties);
}

void cemi(const Buffer& bytes) {
    tolerateFrameExceptions([&] { knx::isCemiFrameValid(bytes); });
    PropertyCollection properties;
    tolerateFrameExceptions([&] { knx::cemiToProperties(properties, bytes); });
    tolerateFrameExceptions([&] {
        const knx::Rf radio(bytes.getData(), bytes.getSize(), true);
        if (radio.isValid())
            radio.toBusmonitor();
    });
}

void serviceFrames(const std::uint8_t* data, std::size_t size) {
    for (const std::vector<unsigned char>& versions : {std::vector<unsigned char>{}, {0x10, 0x20}}) {
        ip::ServiceFrameParser parser;
        parser.setProtocolVersions(versions);
        try {
            parser.parse(data, size, false);
        } catch (const FrameException&) {
            std::abort();
        } catch (const Poco::Exception& refused) {
            if (refused.code() != 0)
                std::abort();
            continue;
        }
        ip::ServiceFrame& frame = parser.getFrame();
        frame.isValid();
        PropertyCollection properties;
        // Only the cEMI message of a request may let an exception out.
        tolerateFrameExceptions([&] { frame.toProperties(properties); });
    }
}

void objectServer(std::uint8_t* data, std::size_t size) {
    const Buffer bytes(data, size, true);
    kivo::isWellFormed(bytes);
    kivo::isWellFormedTcp(bytes);
    describeIfLongEnough<kivo::KivoService>(data, size);
    describeIfLongEnough<kivo::KivoServiceTCP>(data, size);
    if (size >= kivo::KivoService::minimumSize)
        tolerateFrameExceptions([&] { kivo::describeItems(kivo::KivoService(data, size, true)); });
    describeIfLongEnough<kivo::DatapointDescriptionItem>(data, size);
    describeIfLongEnough<kivo::DatapointValueItem>(data, size);
    describeIfLongEnough<kivo::DescriptionStringItem>(data, size);
    describeIfLongEnough<kivo::ServerItem>(data, size);
    describeIfLongEnough<kivo::SetDatapointValueItem>(data, size);
    describeIfLongEnough<kivosecurity::KivoSecureWrapper>(data, size);
    describeIfLongEnough<kivosecurity::KivoSecureFailure>(data, size);
}

void stackRpc(std::uint8_t* data, std::size_t size) {
    if (size < stack_rpc::YtRpcPacket::minimumSize)
        return;
    const stack_rpc::YtRpcPacket packet(data, size, true);
    if (stack_rpc::checkPacket(packet) > stack_rpc::PacketBodyLengthRefused)
        std::abort();
    PropertyCollection properties;
    packet.toProperties(properties);
}

void ft12Frames(const Buffer& bytes) {
    ft12::isValid(bytes);
    PropertyCollection properties;
    ft12::toProperties(properties, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The describers view the bytes; a private copy keeps the fuzzer's input untouched.
    std::vector<std::uint8_t> bytes(data, data + size);
    std::uint8_t* own = bytes.empty() ? nullptr : bytes.data();
    const Buffer view(own, size, true);
    cemi(view);
    serviceFrames(own, size);
    objectServer(own, size);
    stackRpc(own, size);
    ft12Frames(view);
    return 0;
}
