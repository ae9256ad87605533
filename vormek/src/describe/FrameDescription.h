// The description of a recorded frame's bytes under its protocol: the entry point through which
// access packets (and the bus monitor) turn a telegram into property keys. The protocol name maps
// to a ProtocolId (ProtocolId.h); an unknown name lets the bytes tell the protocol
// (detectProtocol); the id picks the frame classes or decoders that write the fields. Frames are
// views over the caller's bytes, which must stay valid for the call; nothing is copied or kept.
//
// The frame layer's exceptions pass through (BufferTooSmallException 0x7002, OutOfBoundsException
// 0x7001, the KNXnet/IP parser's "Invalid frame type" for a header it refuses); what was written
// until then stays in the collection. Recognisers and the host-security decoder never throw. Pure
// functions; any thread, each collection access under the collection's own lock.
#pragma once

#include "describe/ProtocolId.h"
#include "utility/PropertyCollection.h"

#include <cstddef>
#include <string>

namespace vormek::frame {

// Describes the bytes under the protocol of the name, or, for an unknown name, of the bytes.
void toProperties(utility::PropertyCollection& target, const unsigned char* data, std::size_t size,
                  const std::string& protocolName);
// Describes the bytes under the protocol; an id outside 1 to 9 writes "frame.data" and "frame.size".
void toProperties(utility::PropertyCollection& target, const unsigned char* data, std::size_t size,
                  ProtocolId protocol);

// The protocol the bytes alone show, tested in this order (the first that holds wins), or
// UnknownProtocol.
ProtocolId detectProtocol(const unsigned char* data, std::size_t size);
bool isCemi(const unsigned char* data, std::size_t size);
bool isKnxNetIp(const unsigned char* data, std::size_t size);  // version 0x10 only
bool isHidReport(const unsigned char* data, std::size_t size);
bool isRpcPacket(const unsigned char* data, std::size_t size);
bool isKivoServiceTcp(const unsigned char* data, std::size_t size);
bool isKivoService(const unsigned char* data, std::size_t size);
bool isFt12(const unsigned char* data, std::size_t size);

namespace knx {
// A cEMI message; an object-server (0xF0) or host-security (0xC0, 0xC1) frame where the message
// code stands is described as such, with "frame.protocol" "kivo" or "kivo.host_security".
void toProperties(utility::PropertyCollection& target, const unsigned char* data, std::size_t size);
}  // namespace knx

namespace kivo {
// An object-server frame; "frame.name" is its service name.
void toProperties(utility::PropertyCollection& target, const unsigned char* data, std::size_t size);
// A KNXnet/IP frame of version 0x10 or 0x20.
void toPropertiesOverKnxNetIp(utility::PropertyCollection& target, const unsigned char* data, std::size_t size);
}  // namespace kivo

namespace kivosecurity {
// "frame.data" and "frame.size", then the wrapper (0xC0) or failure (0xC1) frame with
// "frame.protocol" "kivo.host_security"; a frame too short for its class ends silently.
void toProperties(utility::PropertyCollection& target, const unsigned char* data, std::size_t size);
}  // namespace kivosecurity

}  // namespace vormek::frame
