// Display texts of the codes and bit fields of the object-server protocol's items, stored by the
// item decoding (KivoDecoding.h) beside each field under "<field>:description". Pure functions over
// constant tables; any thread; none throws.
#pragma once

#include <string>

namespace vormek::frame::kivo {

// 0 "NoCommand" ... 5 "ClearTransmissionState", other "Unknown"; only the low 8 bits count.
std::string getDatapointCommandText(unsigned int command);
// "U T I W R C " with "- " for clear bits 7 to 2, then the priority of bits 1-0.
std::string getConfigFlagsText(unsigned char flags);
// 0 "GetAll", 1 "GetValid", 2 "GetUpdated", other "Unknown"; only the low 8 bits count.
std::string getFilterText(unsigned int filter);
// "Transmission=<bits 1-0> DataRequest= ... Update= ... Valid= ..." from bits 0 to 4.
std::string getDatapointStateText(unsigned char state);
// "DPT 01 - Binary", ...; "<disabled>" for 0, "DPT Unknown" for 255, other "<unknown>".
std::string getDptName(unsigned int dpt);
// "No Error" ... "Application not running", other "<unknown>".
std::string getErrorText(unsigned int errorCode);
// "HardwareType" ... "ApplicationRunning" for 1 to 57, other "<unknown>".
std::string getServerItemName(unsigned int id);
// "1 bit" ... "14 bytes" for 0 to 14, other "<unknown>".
std::string getValueTypeText(unsigned int valueType);

}  // namespace vormek::frame::kivo
