/*
 * Turns raw codes into display values: a 2-octet KNX float into a float, a restart error code into
 * a short text, and a KNXnet/IP service type into its name, with "Unknown" for codes outside the
 * known set.
 */
#include "describe/CodeTexts.h"

#include <Poco/Exception.h>

#include <map>

namespace vormek::knx {

float decodeFloat16(unsigned char high, unsigned char low) {
    if (high == 0x7F && low == 0xFF)
        throw Poco::Exception("Invalid KNX float value", 0);
    // The mantissa is the low three bits of high followed by all of low; the sign bit then
    // subtracts 2048. Example: 0C 1A gives mantissa 1050 and exponent 1, so 1050 * 2 / 100 = 21.0;
    // 87 FF gives 2047 - 2048 = -1 with exponent 0, so -0.01.
    int mantissa = ((high & 0x07) << 8) | low;
    if (high & 0x80)
        mantissa -= 2048;
    const int exponent = (high >> 3) & 0x0F;
    // The largest product, 2047 * 2^15, still fits in an int; the division happens in double.
    return static_cast<float>(static_cast<double>(mantissa * (1 << exponent)) / 100.0);
}

std::string getRestartErrorShortText(unsigned char code) {
    switch (code) {
    case 0: return "Success";
    case 1: return "Access";
    case 2: return "Unsupp";
    case 3: return "ChNum";
    default: return "Unknown";
    }
}

}  // namespace vormek::knx

namespace vormek::frame::knxnetip {

std::string getServiceTypeName(unsigned short serviceType) {
    // Built once on the first call; function-local static initialization is thread-safe.
    static const std::map<unsigned short, const char*> names{
        {0x0201, "Search.req"},      {0x0202, "Search.res"},       {0x0203, "Description.req"},
        {0x0204, "Description.res"}, {0x0205, "Connect.req"},      {0x0206, "Connect.res"},
        {0x0207, "ConnState.req"},   {0x0208, "ConnState.res"},    {0x0209, "Disconnect.req"},
        {0x020A, "Disconnect.res"},  {0x020B, "ExtSearch.req"},    {0x020C, "ExtSearch.res"},
        {0x0310, "DevConfig.req"},   {0x0311, "DevConfig.ack"},    {0x0420, "Tunneling.req"},
        {0x0421, "Tunneling.ack"},   {0x0422, "TunnFeature.get"},  {0x0423, "TunnFeature.res"},
        {0x0424, "TunnFeature.set"}, {0x0425, "TunnFeature.info"}, {0x0530, "Routing.ind"},
        {0x0531, "RoutingLost"},     {0x0533, "RoutingSysBroadcast"}, {0x0950, "SecureWrapper"},
        {0x0951, "Session.req"},     {0x0952, "Session.res"},      {0x0953, "SessionAuth"},
        {0x0954, "SessionStatus"},   {0x0955, "TimerNotify"}};
    const auto found = names.find(serviceType);
    return found == names.end() ? "Unknown" : found->second;
}

}  // namespace vormek::frame::knxnetip
