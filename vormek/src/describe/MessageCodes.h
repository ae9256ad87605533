// The names of the cEMI/EMI message codes (the first byte of every message exchanged with a KNX
// interface), the classifications the tunnelling port and the bus monitor apply to them, the test
// the EMI conversions run first, and the names of the interface protocols.
#pragma once

#include <string>

namespace vormek::knx {

namespace cemi {

// "L-Data.req", "M-PropRead.con", ...; "Unknown" for a code without a name.
std::string getMessageCodeName(unsigned int code);
// Local management codes: 0xF0, 0xF1, 0xF5 to 0xFC.
bool isManagementMessageCode(unsigned int code);
// Transport codes: 0x41, 0x4A, 0x89, 0x94.
bool isTransportMessageCode(unsigned int code);
// Returns for the known codes; Poco::InvalidArgumentException "Invalid cEMI code" otherwise.
void checkMessageCode(unsigned int code);

}  // namespace cemi

// 1 "EMI 1", 2 "EMI 2", 4 "cEMI", 16 "None", anything else "Unknown".
std::string getEmiTypeName(unsigned int protocol);

}  // namespace vormek::knx
