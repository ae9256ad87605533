// Serial numbers, keys and their FDSK codes as python3's base64.b32encode with a bit-wise CRC-4
// computes them (see FdskCodePeerTest.cpp, which checks the same oracle live).
#pragma once

#include <string>
#include <vector>

namespace talvo::test::knxqr {

struct FdskSample {
    std::string serialHex;
    std::string fdskHex;
    std::string code;
};

const std::vector<FdskSample>& fdskSamples();

std::vector<unsigned char> fromHex(const std::string& hex);

}  // namespace talvo::test::knxqr
