/*
 * Maps object-server codes and flag bytes to display text using constant tables. Dense codes index
 * vectors through the shared indexed helper, the sparse datapoint type codes go through a map, and
 * the command, filter, config and state bytes are decoded by masks and bit tests. Each table is a
 * function-local static built on first call and never changed afterwards. The functions therefore
 * share no mutable state and need no call order. A code outside a table yields a fallback text
 * instead of an exception.
 */
#include "describe/KivoTexts.h"

#include "knx/Apci.h"

#include <map>
#include <vector>

namespace vormek::frame::kivo {

namespace {

// The text of index code in a table numbered from 0, or the fallback.
std::string indexed(const std::vector<const char*>& table, unsigned int code, const char* fallback) {
    // The comparison is unsigned, so any code at or past the table size returns the fallback and
    // never indexes out of range. With a 3-entry table, code 3 or 0xFFFFFFFF both give the
    // fallback.
    return code < table.size() ? table[code] : fallback;
}

// This is the fallback shared by the error, server item, value type and datapoint type lookups.
// The command and filter lookups use "Unknown" instead.
const char* const Unknown = "<unknown>";

}  // namespace

std::string getDatapointCommandText(unsigned int command) {
    static const std::vector<const char*> texts{"NoCommand",          "SetNewValue",       "SendValueOnBus",
                                                "SetNewValueAndSendOnBus", "ReadNewValueViaBus",
                                                "ClearTransmissionState"};
    // Only the low byte is looked up. For example, 0x105 masks to 5 and gives
    // "ClearTransmissionState", while 6 falls back to "Unknown".
    return indexed(texts, command & 0xFF, "Unknown");
}

std::string getConfigFlagsText(unsigned char flags) {
    // Letter i stands for bit 7-i, so 'U' belongs to bit 7 and 'C' to bit 2.
    static const char* const letters = "UTIWRC";
    std::string text;
    // The loop walks from the high bit down, so the letters come out in the order of the string.
    // For example, flags 0xC1 gives "U T - - - - " followed by the priority text of 1.
    for (int bit = 7; bit >= 2; --bit) {
        text += (flags & (1u << bit)) ? letters[7 - bit] : '-';
        text += ' ';
    }
    // Bits 1-0 are passed to the knx priority text and are not shown as letters.
    return text + knx::getPriorityText(flags & 0x03);
}

std::string getFilterText(unsigned int filter) {
    static const std::vector<const char*> texts{"GetAll", "GetValid", "GetUpdated"};
    // The low-byte mask behaves as in getDatapointCommandText. For example, 0x102 gives
    // "GetUpdated".
    return indexed(texts, filter & 0xFF, "Unknown");
}

std::string getDatapointStateText(unsigned char state) {
    static const std::vector<const char*> transmission{"Idle/Ok", "Idle/Error", "InProgress", "Request"};
    std::string text = "Transmission=";
    // The two-bit mask gives an index from 0 to 3, which always falls inside the four-entry table,
    // so no bounds check is needed.
    text += transmission[state & 0x03];
    text += " DataRequest=";
    // Bit 2 selects the request text. Bits 3 and 4 below select the update and validity texts, and
    // bits 5 to 7 are not read.
    text += (state & 0x04) ? " DataRequest" : " Idle/Response";
    text += " Update=";
    text += (state & 0x08) ? " Updated" : " NotUpdated";
    text += " Valid=";
    text += (state & 0x10) ? " Valid" : " Invalid";
    return text;
}

std::string getDptName(unsigned int dpt) {
    static const std::map<unsigned int, const char*> names{
        {0, "<disabled>"},
        {1, "DPT 01 - Binary"},
        {2, "DPT 02 - Binary Controlled"},
        {3, "DPT 03 - Controlled"},
        {4, "DPT 04 - Character"},
        {5, "DPT 05 - 8-Bit Unsigned Value"},
        {6, "DPT 06 - Signed Relative Value"},
        {7, "DPT 07 - 2-Octet Unsigned Value"},
        {8, "DPT 08 - 2-Octet Signed Value"},
        {9, "DPT 09 - 2-Octet Float Value"},
        {10, "DPT 10 - Time"},
        {11, "DPT 11 - Date"},
        {12, "DPT 12 - 4-Octet Unsigned Value"},
        {13, "DPT 13 - 4-Octet Signed Value"},
        {14, "DPT 14 - 4-Octet Float Value"},
        {15, "DPT 15 - Access"},
        {16, "DPT 16 - String"},
        {17, "DPT 17 - Scene Number"},
        {18, "DPT 18 - Scene Control"},
        {19, "DPT 19 - Date & Time"},
        {0x20, "DPT 20 - 8-Bit Enum"},
        {0x21, "DPT 232 - 3-Octet RGB Value"},
        {0x22, "DPT 251 - 6-Octet RGBW Value"},
        {255, "DPT Unknown"}};
    // The codes are sparse, with 0 to 19, then 0x20 to 0x22, then 255, so a map is used instead of
    // an indexed vector. Any other code, for example 20, returns "<unknown>".
    const auto found = names.find(dpt);
    return found == names.end() ? Unknown : found->second;
}

std::string getErrorText(unsigned int errorCode) {
    static const std::vector<const char*> texts{
        "No Error",           "Internal Error",        "No Item Found",          "Buffer is too small",
        "Item is not writable", "Service is not supported", "Bad service parameter", "Wrong datapoint ID",
        "Bad datapoint command", "Bad length of datapoint value", "Message inconsistent",
        "Object server is busy", "Item is not readable", "Application not running"};
    // There is no low-byte mask here. Indexes 0 to 13 have texts, so 14 or 0x100 both give
    // "<unknown>".
    return indexed(texts, errorCode, Unknown);
}

std::string getServerItemName(unsigned int id) {
    // Ids 1 to 57; id 0 has no name.
    static const std::vector<const char*> names{
        Unknown,
        "HardwareType", "HardwareVersion", "FirmwareVersion", "ManufactureCodeDevice", "ManufactureCodeApp",
        "ApplicationId", "ApplicationVersion", "SerialNumber", "TimeSinceReset", "BusConnected",
        "MaxBufferSize", "LengthOfDescriptionString", "BaudrateItem", "CurrentBufferSize", "ProgrammingModeItem",
        "BinaryProtocolVersion", "IndicationSetting", "WebServicesProtocolVersion", "RestServiceProtocolVersion",
        "IndividualAddress", "MacAddress", "TunnellingEnabled", "KivoBinaryEnabled", "KivoWebEnabled",
        "KivoRestEnabled", "HttpFileEnabled", "SearchRequestEnabled", "IsStructured", "MaxManagementClients",
        "ConnectedManagementClients", "MaxTunnellingClients", "ConnectedTunnellingClients", "MaxKivoUdpClients",
        "ConnectedKivoUdpClients", "MaxKivoTcpClients", "ConnectedKivoTcpClients", "DeviceFriendlyName",
        "MaxDatapoints", "ConfiguredDatapoints", "MaxParameterBytes", "DownloadCounter", "IPAssignment",
        "IPAddress", "SubnetMask", "DefaultGateway", "TimeSinceResetUnit", "SystemTime", "SystemTimezoneOffset",
        "MenuEnabled", "SuspendEnabled", "RFDomainAddress", "SupportedStatusFlags", "StatusFlags", "ClientKey",
        "ReceiveCounter", "SendCounter", "ApplicationRunning"};
    // Index 0 holds the fallback itself, so id 0 and any id above 57 both return "<unknown>".
    return indexed(names, id, Unknown);
}

std::string getValueTypeText(unsigned int valueType) {
    static const std::vector<const char*> texts{"1 bit",   "2 bit",   "3 bit",   "4 bit",    "5 bit",
                                                "6 bit",   "7 bit",   "1 byte",  "2 bytes",  "3 bytes",
                                                "4 bytes", "6 bytes", "8 bytes", "10 bytes", "14 bytes"};
    // Codes 0 to 14 have texts. For example, 11 gives "6 bytes" and 15 gives "<unknown>".
    return indexed(texts, valueType, Unknown);
}

}  // namespace vormek::frame::kivo
