#include "algorithm/AlgorithmException.h"
#include "algorithm/Base32.h"

#include <gtest/gtest.h>

#include <string>

using namespace vormek::algorithm;

namespace {

std::vector<char> chars(const std::string& text) { return {text.begin(), text.end()}; }
std::vector<unsigned char> bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// The test vectors of RFC 4648, section 10: every padding length in both directions.
TEST(Base32Test, Rfc4648Vectors)
{
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "MY======"},
        {"fo", "MZXQ===="},
        {"foo", "MZXW6==="},
        {"foob", "MZXW6YQ="},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI======"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(base32Encode(bytes(plain)), chars(encoded));
        EXPECT_EQ(base32Decode(chars(encoded)), bytes(plain));
    }
}

TEST(Base32Test, UnreadableTextsRaiseTheBase32Error)
{
    for (const std::string text : {"MZXW6YT",          // not a multiple of 8
                                   "MZXW6YTBO",        // not a multiple of 8
                                   "mzxw6ytb",         // lower case
                                   "MZXW6YT1",         // outside the alphabet
                                   "MZ=W6YTB",         // padding inside
                                   "MZXW6==B",         // padding not at the end
                                   "MZXW6YTB========", // a whole group of padding
                                   "MZXW6Y==",         // two pads: no encoder writes them
                                   "M=======",         // seven pads
                                   "MY======MZXW6YTB"}) {
        SCOPED_TRACE(text);
        try {
            base32Decode(chars(text));
            ADD_FAILURE() << "decoded";
        } catch (const InvalidBase32CharacterException& e) {
            EXPECT_EQ(e.code(), 0x100001);
            EXPECT_STREQ(e.name(), "Base32 exception");
        }
    }
}
