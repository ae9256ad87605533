// Classifications over the 10-bit APCI (application service code) that the frames and scaffolds
// use: which services keep data in the low APCI bits, and which destination type and broadcast
// bit a new telegram of a service gets.
#pragma once

#include <string>

namespace vormek::knx {

// True for the services whose low six APCI bits carry data (group value response/write, ADC,
// memory and device descriptor services).
bool isShortApci(unsigned short apci);

// The destination address type a new telegram of this service gets (true = group address).
bool isGroupAddressedApci(unsigned short apci);

// The control-field broadcast bit a new telegram of this service gets (0 = system broadcast).
unsigned char getBroadcastFlag(unsigned short apci);

// 0 "System", 1 "Normal", 2 "Urgent", anything else "Low".
std::string getPriorityText(unsigned char priority);

}  // namespace vormek::knx
