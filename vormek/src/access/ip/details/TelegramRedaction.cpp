/*
 * Finds where the cEMI telegram starts inside the given bytes and hides the first secret found
 * there in the hex dump.
 */
#include "access/ip/details/TelegramRedaction.h"

#include "knx/TelegramSecrets.h"

#include <optional>

namespace vormek::access {

namespace {

std::string dump(const unsigned char* data, std::size_t length, std::size_t cemiStart)
{
    if (cemiStart >= length)
        return knx::hexWithHiddenKey(data, length, std::nullopt);
    const unsigned char* cemi = data + cemiStart;
    // The backbone key is looked for first; the finders return offsets within the cEMI part, so
    // cemiStart is added to get the offset in the whole frame.
    if (const auto backboneKey = knx::findBackboneKey(cemi, length - cemiStart))
        return knx::hexWithHiddenKey(data, length, cemiStart + *backboneKey, knx::BackboneKeyLength);
    std::optional<std::size_t> key = knx::findSecretKey(cemi, length - cemiStart, knx::TelegramLayout::CEmi);
    if (key)
        *key += cemiStart;
    return knx::hexWithHiddenKey(data, length, key);
}

}  // namespace

std::string redactedCemiHex(const std::vector<unsigned char>& cemi)
{
    return dump(cemi.data(), cemi.size(), 0);
}

std::string redactedKnxNetIpHex(const std::vector<unsigned char>& frame)
{
    // TUNNELLING_REQUEST and DEVICE_CONFIGURATION_REQUEST: 6-byte header, connection header (its
    // length byte first), then the cEMI telegram; ROUTING_INDICATION and ROUTING_SYSTEM_BROADCAST:
    // the cEMI telegram right after the header.
    std::size_t cemiStart = frame.size();
    if (frame.size() > 6 && frame[0] == 0x06 &&
        ((frame[2] == 0x04 && frame[3] == 0x20) || (frame[2] == 0x03 && frame[3] == 0x10)))
        cemiStart = 6u + frame[6];
    else if (frame.size() > 6 && frame[0] == 0x06 && frame[2] == 0x05 && (frame[3] == 0x30 || frame[3] == 0x33))
        cemiStart = 6;
    return dump(frame.data(), frame.size(), cemiStart);
}

}  // namespace vormek::access
