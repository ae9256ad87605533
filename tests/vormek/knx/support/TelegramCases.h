// One table of the telegrams the system sends or awaits on the local interface, each with its
// bytes: the L_Data scaffolds of the application services, control TPDUs, raw L_Data telegrams,
// the cEMI local property telegrams, PC_Value, PEI and the EMI2 transport telegrams with their
// application PDUs. Each case builds and encodes its telegram, and checks the fields of a telegram
// of the same type decoded from the bytes. The table is shared by the byte test and the tshark
// peer test.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace talvo::test::knx {

enum class Carrier
{
    None,                 // not cEMI, or no independent decoder
    TunnellingRequest,    // cEMI L_Data
    DeviceConfiguration,  // cEMI M_Prop*
};

struct TelegramCase
{
    std::string name;
    std::vector<unsigned char> bytes;
    Carrier carrier;
    // Builds the telegram and returns its encoding.
    std::function<std::vector<unsigned char>()> encode;
    // Decodes the bytes into a fresh telegram of the same type; checks validity and fields with
    // gtest expectations.
    std::function<void(const std::vector<unsigned char>&)> checkDecoded;
};

const std::vector<TelegramCase>& telegramCases();

// Names the case in test output.
void PrintTo(const TelegramCase& entry, std::ostream* out);

}  // namespace talvo::test::knx
