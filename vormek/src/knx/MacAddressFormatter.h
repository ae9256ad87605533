// Leaf formatter of a six-byte MAC address (KNXnet/IP device information block). The field is
// read and written exactly like a KNX serial number, so it shares that formatter's behaviour.
#pragma once

#include "knx/SerialNumberFormatter.h"

namespace vormek::knx {

class MacAddressFormatter : public SerialNumberFormatter
{};

}  // namespace vormek::knx
