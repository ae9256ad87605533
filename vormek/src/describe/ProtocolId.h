// The numbers of the protocols whose frames the telegram description can describe, and the
// protocol names that map to them. A recorded telegram carries its protocol name under
// "frame.protocol"; the field schemas (FieldSchema.h) and the description dispatch
// (FrameDescription.h) are chosen by the number. The numbers are fixed: saved recordings and the
// bus monitor's schema lookups rely on them. Pure functions; any thread.
#pragma once

#include <string>

namespace vormek::frame {

enum ProtocolId : int {
    UnknownProtocol = 0,
    KnxProtocolId = 1,              // "knx": a cEMI message
    KnxNetIpProtocolId = 2,         // "KNXnet/IP": a KNXnet/IP frame of version 0x10
    UsbProtocolId = 3,              // "usb": one 64-byte HID report
    StackRpcProtocolId = 4,         // "stack_rpc": an RPC packet
    KivoTcpProtocolId = 5,          // "kivo.tcp": an object-server frame behind its TCP header
    KivoProtocolId = 6,             // "kivo": an object-server frame
    Ft12ProtocolId = 7,             // "ft12": one FT1.2 frame
    KivoKnxNetIpProtocolId = 8,     // "Yt KIVOnet/IP": a KNXnet/IP frame of version 0x10 or 0x20
    KivoHostSecurityProtocolId = 9  // "kivo.host_security": a host-security frame (0xC0, 0xC1)
};

// The protocol names, as frames and packets write them under "frame.protocol".
namespace protocol_names {
inline const std::string Knx = "knx";
inline const std::string KnxNetIp = "KNXnet/IP";
inline const std::string Usb = "usb";
inline const std::string StackRpc = "stack_rpc";
inline const std::string KivoTcp = "kivo.tcp";
inline const std::string Kivo = "kivo";
inline const std::string Ft12 = "ft12";
inline const std::string KivoKnxNetIp = "Yt KIVOnet/IP";
inline const std::string KivoHostSecurity = "kivo.host_security";
}  // namespace protocol_names

// The id of the name (exact, case-sensitive); UnknownProtocol for every other text.
ProtocolId getProtocolId(const std::string& protocolName);

}  // namespace vormek::frame
