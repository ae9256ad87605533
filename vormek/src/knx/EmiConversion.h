// Conversion between the messages of EMI1/EMI2 interfaces and cEMI. Everything above a KNX port
// speaks cEMI; a port whose interface speaks EMI1 or EMI2 converts every received message to cEMI
// and every message it sends back to the interface's form. The message code is mapped by fixed
// tables (EMI1 towards cEMI also by the port's current layer); L_Data telegrams are re-laid out
// field by field, bus-monitor indications get the cEMI additional-info layout, all other messages
// keep their bytes behind the new code.
//
// Every function is pure: it writes the output vector only when the whole conversion succeeded.
// Failures are Poco exceptions with code 0: "Invalid Buffer" for an input too short for its
// layout, Poco::InvalidArgumentException for codes that are invalid or have no counterpart, and
// Poco::RangeException for a cEMI telegram whose NPDU does not fit the EMI length nibble.
#pragma once

#include <vector>

namespace vormek::knx {

// Return for a valid code; Poco::InvalidArgumentException "Invalid EMI1 code" / "Invalid EMI2 code".
void checkEmi1Code(unsigned char code);
void checkEmi2Code(unsigned char code);

// layer: the port's current layer (1 link layer, 2 bus monitor, 8 transport layer, 16 application
// layer; 0 while none is set), which decides the EMI1 codes 0x49, 0x4D and 0x4E.
void convertEmi1ToEmiC(const std::vector<unsigned char>& emi1, std::vector<unsigned char>& cemi, unsigned int layer);
void convertEmi2ToEmiC(const std::vector<unsigned char>& emi2, std::vector<unsigned char>& cemi);
void convertEmiCToEmi1(const std::vector<unsigned char>& cemi, std::vector<unsigned char>& emi1);
void convertEmiCToEmi2(const std::vector<unsigned char>& cemi, std::vector<unsigned char>& emi2);

// The L_Data re-layouts behind the four conversions, with the target message code given.
void convertLDataEmi1Emi2ToEmiC(const std::vector<unsigned char>& emi, std::vector<unsigned char>& cemi, unsigned char cemiCode);
void convertLDataEmiCToEmi1Emi2(const std::vector<unsigned char>& cemi, std::vector<unsigned char>& emi, unsigned char emiCode);

}  // namespace vormek::knx
