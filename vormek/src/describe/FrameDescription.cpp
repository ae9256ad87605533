/*
 * Turns a recorded frame's bytes into property entries. A protocol name, or failing that a test of
 * the bytes, picks a ProtocolId, and a switch on that id hands the bytes to the family's frame
 * class or decoder. Every family reads the caller's bytes through a Buffer view built by viewOf.
 * Recognisers wrap their frame-layer checks in answersTrue, so a malformed frame reads as "not
 * this protocol" instead of an exception. The cEMI path can pass the same bytes on to the
 * object-server or host-security decoder when the cEMI description names one of those protocols.
 */
#include "describe/FrameDescription.h"

#include "describe/KivoDecoding.h"
#include "frame/FrameKeys.h"
#include "frame/FrameView.h"
#include "frame/ft12/Ft12Frames.h"
#include "frame/ip/ServiceFrameParser.h"
#include "frame/kivo/KivoService.h"
#include "frame/kivosecurity/KivoSecureFrames.h"
#include "frame/knx/CemiDispatch.h"
#include "frame/stack_rpc/YtRpcPacket.h"
#include "frame/usb/HIDReport.h"

#include <utility>

namespace vormek::frame {

namespace {

// The frame layer reads through non-const pointers; the descriptions only read.
Buffer viewOf(const unsigned char* data, std::size_t size) {
    return Buffer(const_cast<unsigned char*>(data), size, true);
}

// Runs a validity test and turns any exception it throws into false. A recogniser therefore only
// answers yes or no, and detectProtocol can move on to the next candidate.
template <class Test>
bool answersTrue(Test&& test) {
    try {
        return test();
    } catch (...) {
        return false;
    }
}

// First-byte service codes that select the host-security frame class. Any other first byte leaves
// only the raw bytes described.
constexpr unsigned char KivoSecureWrapperService = 0xC0;
constexpr unsigned char KivoSecureFailureService = 0xC1;

}  // namespace

// Linear search by exact string comparison. A name missing from the table gives UnknownProtocol,
// which the name-taking toProperties treats as a cue to detect the protocol from the bytes.
ProtocolId getProtocolId(const std::string& protocolName) {
    static const std::pair<const std::string*, ProtocolId> names[] = {
        {&protocol_names::Knx, KnxProtocolId},
        {&protocol_names::KnxNetIp, KnxNetIpProtocolId},
        {&protocol_names::Usb, UsbProtocolId},
        {&protocol_names::StackRpc, StackRpcProtocolId},
        {&protocol_names::Kivo, KivoProtocolId},
        {&protocol_names::KivoTcp, KivoTcpProtocolId},
        {&protocol_names::Ft12, Ft12ProtocolId},
        {&protocol_names::KivoKnxNetIp, KivoKnxNetIpProtocolId},
        {&protocol_names::KivoHostSecurity, KivoHostSecurityProtocolId}};
    for (const auto& [name, id] : names) {
        if (*name == protocolName)
            return id;
    }
    return UnknownProtocol;
}

bool isCemi(const unsigned char* data, std::size_t size) {
    return answersTrue([&] { return knx::isCemiFrameValid(viewOf(data, size)); });
}

bool isKnxNetIp(const unsigned char* data, std::size_t size) {
    return answersTrue([&] { return ip::ServiceFrame(data, size, false).isValid(); });
}

bool isHidReport(const unsigned char* data, std::size_t size) {
    return answersTrue([&] { return usb::isHidReportValid(viewOf(data, size)); });
}

bool isRpcPacket(const unsigned char* data, std::size_t size) {
    return answersTrue([&] {
        return stack_rpc::checkPacket(viewAs<stack_rpc::YtRpcPacket>(viewOf(data, size))) == stack_rpc::PacketValid;
    });
}

bool isKivoServiceTcp(const unsigned char* data, std::size_t size) {
    return answersTrue([&] { return kivo::isServiceTcp(viewOf(data, size)); });
}

bool isKivoService(const unsigned char* data, std::size_t size) {
    return answersTrue([&] { return kivo::checkService(viewOf(data, size)); });
}

bool isFt12(const unsigned char* data, std::size_t size) {
    return answersTrue([&] { return ft12::isValid(viewOf(data, size)); });
}

// Order matters because bytes may pass more than one test: the first recogniser that answers true
// decides. KivoKnxNetIp and KivoHostSecurity have no recogniser here. They are reached only by
// name, or, for host security, also through the cEMI path.
ProtocolId detectProtocol(const unsigned char* data, std::size_t size) {
    static const std::pair<bool (*)(const unsigned char*, std::size_t), ProtocolId> recognisers[] = {
        {isCemi, KnxProtocolId},          {isKnxNetIp, KnxNetIpProtocolId},      {isHidReport, UsbProtocolId},
        {isRpcPacket, StackRpcProtocolId}, {isKivoServiceTcp, KivoTcpProtocolId}, {isKivoService, KivoProtocolId},
        {isFt12, Ft12ProtocolId}};
    for (const auto& [recognises, id] : recognisers) {
        if (recognises(data, size))
            return id;
    }
    return UnknownProtocol;
}

// A known name wins over the bytes. Only an unknown name triggers detectProtocol, and a detection
// that also fails ends in the switch's default, which describes the raw buffer.
void toProperties(utility::PropertyCollection& target, const unsigned char* data, std::size_t size,
                  const std::string& protocolName) {
    const ProtocolId named = getProtocolId(protocolName);
    toProperties(target, data, size, named != UnknownProtocol ? named : detectProtocol(data, size));
}

// Plain KnxNetIp goes through the parser with its default versions, while KivoKnxNetIp uses a
// parser widened to version 0x20. UnknownProtocol and any other value fall to the default, which
// writes only the generic buffer description.
void toProperties(utility::PropertyCollection& target, const unsigned char* data, std::size_t size,
                  ProtocolId protocol) {
    switch (protocol) {
    case KnxProtocolId: knx::toProperties(target, data, size); break;
    case KnxNetIpProtocolId: ip::ServiceFrameParser(data, size, false).getFrame().toProperties(target); break;
    case UsbProtocolId: usb::hidReportToProperties(target, viewOf(data, size)); break;
    case StackRpcProtocolId: viewAs<stack_rpc::YtRpcPacket>(viewOf(data, size)).toProperties(target); break;
    case KivoTcpProtocolId:
        kivo::serviceTcpToProperties(target, viewAs<kivo::KivoServiceTCP>(viewOf(data, size)));
        break;
    case KivoProtocolId: kivo::toProperties(target, data, size); break;
    case Ft12ProtocolId: ft12::toProperties(target, viewOf(data, size)); break;
    case KivoKnxNetIpProtocolId: kivo::toPropertiesOverKnxNetIp(target, data, size); break;
    case KivoHostSecurityProtocolId: kivosecurity::toProperties(target, data, size); break;
    default: viewOf(data, size).toProperties(target); break;
    }
}

namespace knx {

// The cEMI description runs first because it is what sets frame.protocol. When that names the
// object-server or host-security protocol, the same bytes are described again by that family's
// decoder, adding its keys to the same collection.
void toProperties(utility::PropertyCollection& target, const unsigned char* data, std::size_t size) {
    cemiToProperties(target, viewOf(data, size));
    const std::string protocol = target.getProperty(keys::FrameProtocol, std::string()).toString();
    if (protocol == protocol_names::Kivo)
        kivo::toProperties(target, data, size);
    else if (protocol == protocol_names::KivoHostSecurity)
        kivosecurity::toProperties(target, data, size);
}

}  // namespace knx

namespace kivo {

void toProperties(utility::PropertyCollection& target, const unsigned char* data, std::size_t size) {
    serviceToProperties(target, viewAs<KivoService>(viewOf(data, size)));
}

void toPropertiesOverKnxNetIp(utility::PropertyCollection& target, const unsigned char* data, std::size_t size) {
    ip::ServiceFrameParser parser;
    // The accepted versions are set before parse so they apply to this frame.
    parser.setProtocolVersions({0x10, 0x20});
    parser.parse(data, size, false);
    parser.getFrame().toProperties(target);
}

}  // namespace kivo

namespace kivosecurity {

void toProperties(utility::PropertyCollection& target, const unsigned char* data, std::size_t size) {
    // The raw bytes are written before any decoding, so a frame whose class cannot be read still
    // shows its data and size.
    const Buffer frame = viewOf(data, size);
    frame.toProperties(target);
    try {
        switch (frame.getByte(0)) {
        case KivoSecureWrapperService: viewAs<KivoSecureWrapper>(frame).toProperties(target); break;
        case KivoSecureFailureService: viewAs<KivoSecureFailure>(frame).toProperties(target); break;
        // Any other first byte returns before frame.protocol is set, so the entry keeps whatever
        // protocol an earlier description wrote.
        default: return;
        }
        // Set only after the class description has finished without throwing, so a truncated frame
        // never claims the host-security protocol.
        target.setProperty(keys::FrameProtocol, protocol_names::KivoHostSecurity);
    } catch (...) {
        // A frame too short for its class shows its bytes only.
    }
}

}  // namespace kivosecurity

}  // namespace vormek::frame
