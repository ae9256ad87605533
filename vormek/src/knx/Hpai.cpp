/*
 * Registers the HPAI fields in wire order (length, protocol code, address, port) and presets
 * length 8 and UDP.
 */
#include "knx/Hpai.h"

namespace vormek::knx {

Hpai::Hpai()
{
    addFormatter(&_structureLength);
    addFormatter(&_hostProtocolCode);
    addFormatter(&_ipAddress);
    addFormatter(&_port);
    Hpai::setDefaults();
}

void Hpai::setDefaults()
{
    _structureLength.setValue(StructureLength);
    _hostProtocolCode.setValue(Udp);
}

void Hpai::setIpAddress(const std::string& address)
{
    _ipAddress.getValue() = address;
}

}  // namespace vormek::knx
