/*
 * Names tunnelling feature ids 1 to 8 by their position in the table, so id 1 is SuppEmiType. An
 * id of 0 or above 8 gives Unknown.
 */
#include "knx/TunnelingFeatureText.h"

#include <array>

namespace vormek::knx {

std::string getTunnelingFeatureText(unsigned char featureId)
{
    static const std::array<const char*, 8> names = {
        "SuppEmiType", "DevDesc", "ConnState", "ManCode",
        "EmiType", "InterfaceIndividualAddress", "MaxApduLength", "EnableFeatureInfo"};
    if (featureId < 1 || featureId > names.size())
        return "Unknown";
    return names[featureId - 1];
}

}  // namespace vormek::knx
