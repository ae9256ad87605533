// Names of the KNXnet/IP tunnelling features, as the tunnelling connector puts them into its
// "Read feature failed" and "Write feature failed" texts.
#pragma once

#include <string>

namespace vormek::knx {

// "SuppEmiType" (1) ... "EnableFeatureInfo" (8); "Unknown" for any other id.
std::string getTunnelingFeatureText(unsigned char featureId);

}  // namespace vormek::knx
