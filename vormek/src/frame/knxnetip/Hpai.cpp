/*
 * Reads and writes the fields of an 8-byte HPAI at fixed offsets: length at 0, host protocol code
 * at 1, IPv4 address at 2..5 and port at 6..7. The default constructor allocates exactly 8 bytes
 * and stamps the length. The view constructor requires 8 bytes, so every accessor stays within
 * range.
 */
#include "frame/knxnetip/Hpai.h"

#include "frame/knxnetip/Constants.h"
#include "utility/PropertyCollection.h"

namespace vormek::frame::knxnetip {

Hpai::Hpai() : AbstractProtocolFrame(Size, Size) {
    // Only the length byte is written explicitly; a UDP endpoint also needs setHostProtocolCode
    // with HostProtocolIpv4Udp.
    init();
}

Hpai::Hpai(unsigned char* data, std::size_t length, bool view) : AbstractProtocolFrame(data, length, view) {
    requireSize(Size);
}

unsigned char Hpai::getStructureLength() const {
    return getByte(0);
}

unsigned char Hpai::getHostProtocolCode() const {
    return getByte(1);
}

void Hpai::setHostProtocolCode(unsigned char code) {
    setByte(1, code);
}

unsigned int Hpai::getIpAddress() const {
    return getUInt32(2);
}

void Hpai::setIpAddress(unsigned int address) {
    setUInt32(2, address);
}

unsigned short Hpai::getPort() const {
    return getUInt16(6);
}

void Hpai::setPort(unsigned short port) {
    setUInt16(6, port);
}

void Hpai::init() {
    AbstractProtocolFrame::init();
    // After the base init, the length byte is rewritten to 8. This is shared by the default
    // constructor and by callers that reinitialise a view.
    setByte(0, static_cast<unsigned char>(Size));
}

void Hpai::toProperties(utility::PropertyCollection& properties) const {
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "Hpai");
    describeField(properties, "structure_length", [this] { return getStructureLength(); });
    describeField(properties, "host_protocol_code", [this] { return getHostProtocolCode(); });
    describeField(properties, "ip_address", [this] { return getIpAddress(); });
    describeField(properties, "port_number", [this] { return getPort(); });
}

}  // namespace vormek::frame::knxnetip
