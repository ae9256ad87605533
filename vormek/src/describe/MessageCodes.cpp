/*
 * Names cEMI message codes through one switch and sorts them into classes. Two predicates pick out
 * the local management codes and the transport codes by fixed values. The validity check reuses
 * the name lookup and then excludes four codes, so a code becomes valid as soon as it gains a name
 * unless it is excluded by hand. A separate switch names the interface protocol numbers. All
 * functions are stateless and need no call order.
 */
#include "describe/MessageCodes.h"

#include <Poco/Exception.h>

namespace vormek::knx {

namespace cemi {

// checkMessageCode takes the exact text "Unknown" to mean an unnamed code, so no real code may be
// given that name here.
std::string getMessageCodeName(unsigned int code)
{
    switch (code) {
    case 0x10: return "L-Raw.req";
    case 0x11: return "L-Data.req";
    case 0x13: return "L-Poll.req";
    case 0x17: return "L-SysBroadcast.req";
    case 0x20: return "L-Service.ind";
    case 0x21: return "N-Data.req";
    case 0x22: return "N-GroupData.req";
    case 0x25: return "L-Poll.con";
    case 0x26: return "L-SysBroadcast.con";
    case 0x27: return "N-SysBroadcast.req";
    case 0x28: return "L-SysBroadcast.ind";
    case 0x29: return "L-Data.ind";
    case 0x2B: return "L-Busmon.ind";
    case 0x2C: return "N-Broadcast.req";
    case 0x2D: return "L-Raw.ind";
    case 0x2E: return "L-Data.con";
    case 0x2F: return "L-Raw.con";
    case 0x32: return "T-DataGroup.req";
    case 0x3A: return "N-GroupData.ind";
    case 0x3E: return "N-GroupData.con";
    case 0x41: return "T-DataConnected.req";
    case 0x43: return "T-Connect.req";
    case 0x44: return "T-Disonnect.req";
    case 0x45: return "N-SysBroadcast.con";
    case 0x47: return "T-SysBroadcast.req";
    case 0x49: return "N-Data.ind";
    case 0x4A: return "T-DataIndividual.req";
    case 0x4B: return "N-SysBroadcast.ind";
    case 0x4C: return "T-DataBroadcast.req";
    case 0x4D: return "N-Broadcast.ind";
    case 0x4E: return "N-Data.con";
    case 0x4F: return "N-Broadcast.con";
    case 0x71: return "U-FlagsWrite.req";
    case 0x72: return "A-GroupData.req";
    case 0x74: return "U-ValueRead.req";
    case 0x7A: return "T-DataGroup.ind";
    case 0x7C: return "U-FlagsRead.req";
    case 0x7E: return "T-DataGroup.con";
    case 0x81: return "M-UserDataCl.req";
    case 0x82: return "M-UserDataCo.req";
    case 0x83: return "T-SysBroadcast.con";
    case 0x85: return "T-Connect.ind";
    case 0x86: return "T-Connect.con";
    case 0x87: return "T-Disonnect.ind";
    case 0x88: return "T-Disonnect.con";
    case 0x89: return "T-DataConnected.ind";
    case 0x8B: return "T-SysBroadcast.ind";
    case 0x8D: return "T-DataBroadcast.ind";
    case 0x8E: return "T-DataConnected.con";
    case 0x8F: return "T-DataBroadcast.con";
    case 0x94: return "T-DataIndividual.ind";
    case 0x9C: return "T-DataIndividual.con";
    case 0xA6: return "PC-SetValue.req";
    case 0xA7: return "PEI-Identify.req";
    case 0xA8: return "PEI-Identify.con";
    case 0xA9: return "PEI-Switch.req";
    case 0xAB: return "PC-GetValue.con";
    case 0xAC: return "PC-GetValue.req";
    case 0xD1: return "M-UserDataCo.con";
    case 0xD2: return "M-UserDataCo.ind";
    case 0xD5: return "M-Connect.ind";
    case 0xD7: return "M-Disconnect.ind";
    case 0xD9: return "M-UserDataCl.ind";
    case 0xDE: return "M-UserDataCl.con";
    case 0xE4: return "U-ValueRead.con";
    case 0xE7: return "U-Event.ind";
    case 0xEA: return "A-GroupData.ind";
    case 0xEC: return "U-FlagsRead.con";
    case 0xEE: return "A-GroupData.con";
    case 0xF0: return "M-Reset.ind";
    case 0xF1: return "M-Reset.req";
    case 0xF5: return "M-PropWrite.con";
    case 0xF6: return "M-PropWrite.req";
    case 0xF7: return "M-PropInfo.ind";
    case 0xF8: return "M-FuncPropCommand.req";
    case 0xF9: return "M-FuncPropStateRead.req";
    case 0xFA: return "M-FuncPropCommand.con";
    case 0xFB: return "M-PropRead.con";
    case 0xFC: return "M-PropRead.req";
    // Any code without a case falls here, for example 0x00, 0x12 or 0xF2.
    default: return "Unknown";
    }
}

bool isManagementMessageCode(unsigned int code)
{
    // The range 0xF5 to 0xFC holds eight codes, and each of them is named above; 0xF2 to 0xF4 are
    // not management codes and also have no name.
    return code == 0xF0 || code == 0xF1 || (code >= 0xF5 && code <= 0xFC);
}

bool isTransportMessageCode(unsigned int code)
{
    // Exactly four codes: the connected and individual data requests (0x41, 0x4A) and indications
    // (0x89, 0x94); their confirmations 0x8E and 0x9C do not count.
    return code == 0x41 || code == 0x4A || code == 0x89 || code == 0x94;
}

// Validity follows getMessageCodeName, so adding a case there makes that code pass here too. For
// example 0x29 passes, while 0x12 (no name) and 0x86 (excluded) throw.
void checkMessageCode(unsigned int code)
{
    // Every named code except four transport confirmations.
    const bool known = getMessageCodeName(code) != "Unknown" && code != 0x86 && code != 0x88 && code != 0x8E
        && code != 0x8F;
    if (!known)
        throw Poco::InvalidArgumentException("Invalid cEMI code");
}

}  // namespace cemi

// The protocol numbers are single values, not a bit set: 3 gives "Unknown", not a mix of "EMI 1"
// and "EMI 2".
std::string getEmiTypeName(unsigned int protocol)
{
    switch (protocol) {
    case 1: return "EMI 1";
    case 2: return "EMI 2";
    case 4: return "cEMI";
    case 16: return "None";
    default: return "Unknown";
    }
}

}  // namespace vormek::knx
