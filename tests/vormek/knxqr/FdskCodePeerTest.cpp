// The FDSK code against an independent oracle: python3's base64.b32encode with a bit-wise CRC-4.
#include "knxqr/FdskCode.h"

#include "support/FdskSamples.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace vormek::knxqr;
using talvo::test::toHex;
using talvo::test::knxqr::FdskSample;
using talvo::test::knxqr::fdskSamples;
using talvo::test::knxqr::fromHex;

namespace {

// Arguments "serialhex:fdskhex"; prints one code per argument.
constexpr const char* kOracle = R"(python3 -c '
import base64, sys
def crc4(data):
    r = 0
    for byte in data:
        for i in range(7, -1, -1):
            top = (r >> 3) & 1
            r = (r << 1) & 0xF
            if top ^ ((byte >> i) & 1):
                r ^= 0x3
    return r
for arg in sys.argv[1:]:
    serial, key = arg.split(":")
    data = bytes.fromhex(serial) + bytes.fromhex(key)
    print(base64.b32encode(data + bytes([crc4(data) << 4])).decode()[:36])
')";

// Runs the oracle once for all pairs, one "serialhex:fdskhex" argument each, and returns its
// output lines in argument order, so codes[i] belongs to pairs[i].
std::vector<std::string> oracleCodes(const std::vector<FdskSample>& pairs)
{
    std::string command = kOracle;
    for (const auto& pair : pairs)
        command += " " + pair.serialHex + ":" + pair.fdskHex;
    // A nonzero exit is recorded as a failure, but whatever lines were printed are still returned.
    const auto result = talvo::test::runCommand(command);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> codes;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        codes.push_back(line);
    return codes;
}

// Builds count serial/FDSK pairs of the sizes the code expects, with an empty expected code, since
// only the oracle supplies it.
std::vector<FdskSample> randomPairs(size_t count)
{
    // A fixed seed makes the random pairs the same on every run, so a failure can be reproduced.
    std::mt19937 random(0x4B4E58);
    std::uniform_int_distribution<int> byte(0, 255);
    auto randomHex = [&](size_t size) {
        std::vector<unsigned char> bytes(size);
        for (auto& b : bytes)
            b = static_cast<unsigned char>(byte(random));
        return toHex(bytes);
    };
    std::vector<FdskSample> pairs;
    for (size_t i = 0; i < count; ++i)
        pairs.push_back({randomHex(kSerialNumberSize), randomHex(kFdskSize), ""});
    return pairs;
}

}  // namespace

TEST(FdskCodePeerTest, EncodeAgreesWithPythonAndDecodesBack)
{
    if (!talvo::test::hasProgram("python3"))
        GTEST_SKIP() << "python3 is not installed (package python3)";

    std::vector<FdskSample> pairs = fdskSamples();
    const auto random = randomPairs(64);
    pairs.insert(pairs.end(), random.begin(), random.end());

    const auto codes = oracleCodes(pairs);
    // Asserted rather than expected, because the loop below indexes codes by the pair index.
    ASSERT_EQ(codes.size(), pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& pair = pairs[i];
        SCOPED_TRACE(pair.serialHex);
        // Only the fixed samples carry a precomputed code; the random pairs are checked against
        // the oracle alone.
        if (!pair.code.empty()) {
            EXPECT_EQ(codes[i], pair.code) << "the precomputed table differs from the oracle";
        }

        const auto serial = fromHex(pair.serialHex);
        const auto fdsk = fromHex(pair.fdskHex);
        EXPECT_EQ(encode(serial, fdsk), codes[i]);

        // decode yields the FDSK first and the serial second, the reverse of encode's argument
        // order.
        const auto [decodedFdsk, decodedSerial] = decode(codes[i]);
        EXPECT_EQ(decodedFdsk, fdsk);
        EXPECT_EQ(decodedSerial, serial);

        const std::string human = encodeHumanReadable(serial, fdsk);
        // The readable form is the 36-character code cut into six groups of six, joined by
        // hyphens.
        EXPECT_EQ(human, codes[i].substr(0, 6) + "-" + codes[i].substr(6, 6) + "-" + codes[i].substr(12, 6) + "-" +
                             codes[i].substr(18, 6) + "-" + codes[i].substr(24, 6) + "-" + codes[i].substr(30, 6));
        EXPECT_EQ(decodeHumanReadable(human).first, fdsk);
    }
}
