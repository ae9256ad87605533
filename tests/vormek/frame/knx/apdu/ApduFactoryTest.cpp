// The APDU frame factory over every service: the class of each row and each length rule, the APCI
// form of each class, and what becomes of APDUs that no class takes.
#include "../support/KnxFrameTestHelpers.h"
#include "frame/FrameException.h"
#include "frame/knx/Factory.h"
#include "support/ApduSamples.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// "frame.name" and "apci" of the frame the factory makes; "" and no apci for a plain buffer.
struct Made {
    // Copied from "frame.name" with an empty default, so the plain buffer, whose only keys are
    // "frame.data" and "frame.size", ends up with "".
    std::string name;
    // Stays -1 when the description has no "apci"; none of the codes the tables expect is
    // negative.
    int apci = -1;
};

// Creates the frame with the copy flag false, describes it and keeps only its name and APCI, so
// one pair of EXPECT_EQ calls covers both a named class and the plain buffer.
Made made(const Bytes& apdu) {
    const PropertyCollection properties = describe(*Factory::create(viewOf(apdu), false));
    Made result;
    result.name = properties.getProperty("frame.name", std::string()).convert<std::string>();
    // Read as unsigned short and widened to int; the tables expect either the 10-bit code, as
    // 0x2C9 from "02 C9", or its top four bits for the short services, as 0x080 >> 6 = 2 from "00
    // 80".
    if (properties.hasProperty("apci"))
        result.apci = valueOf<unsigned short>(properties, "apci");
    return result;
}

// One boundary row: the APDU in hex, then the class and APCI it must yield.
struct Expected {
    const char* hex;
    const char* name;  // "" for the plain buffer
    int apci;          // -1 for the plain buffer
};

}  // namespace

// Only the low two bits of byte 0 are part of the APCI, so rewriting the upper six bits with three
// patterns must change neither the class nor the APCI of any sample.
TEST(ApduFactory, EveryRowGetsItsClassAndApciWhateverTheTpciBits) {
    for (const ApduSample& sample : apduSamples()) {
        Bytes apdu = hex(sample.hex);
        for (unsigned char tpci : {0x00, 0x40, 0xFC}) {
            // Keeps bits 0-1 and ORs in the pattern: a first byte of 0x03 becomes 0xFF with 0xFC,
            // 0x43 with 0x40, and stays 0x03 with 0x00.
            apdu[0] = static_cast<unsigned char>((apdu[0] & 0x03) | tpci);
            const Made frame = made(apdu);
            EXPECT_EQ(frame.name, sample.name) << sample.hex << " with TPCI bits " << int(tpci);
            EXPECT_EQ(frame.apci, sample.apci) << sample.hex;
        }
    }
}

TEST(ApduFactory, LengthRulesAndMinimumsAtTheirBoundaries) {
    // Neighbouring rows sit on both sides of a length rule: "00 40" is the short response and "00
    // 40 01" the long one; "02 C9 05" is too short, four bytes give the negative state response
    // and five the positive one; the domain-address write is Pl at seven bytes and Rf at eight.
    for (const Expected& c : std::vector<Expected>{
             {"00 40", "GroupValueResponseShort", 1},
             {"00 7F", "GroupValueResponseShort", 1},
             {"00 40 01", "GroupValueResponse", 1},
             {"00 80", "GroupValueWriteShort", 2},
             {"00 80 0C", "GroupValueWrite", 2},
             {"03 80 00", "RestartType0", 0xE},
             {"03 A1 00", "RestartType0", 0xE},
             {"03 81 01 00", "RestartType1", 0xE},
             {"03 80 02 00", "RestartType1", 0xE},
             {"03 A1 00 00", "", -1},
             {"03 A1 00 00 05", "RestartType1Response", 0xE},
             {"02 C9 05", "", -1},
             {"02 C9 05 34", "FunctionPropertyStateResponse_Negative", 0x2C9},
             {"02 C9 05 34 00", "FunctionPropertyStateResponse", 0x2C9},
             {"03 E0 00", "", -1},
             {"03 E0 00 00 00 00 00", "DomainAddressWritePl", 0x3E0},
             {"03 E0 00 00 00 00 00 00", "DomainAddressWriteRf", 0x3E0},
             {"03 E2 00 00 00 00 00", "DomainAddressResponsePl", 0x3E2},
             {"03 E2 00 00 00 00 00 00", "DomainAddressResponseRf", 0x3E2},
             {"03 E3 00 00 00 00 00 00 00 00 00 00 00 00 00", "DomainAddressSelectiveType0Read", 0x3E3},
             {"03 E3 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "DomainAddressSelectiveType1Read", 0x3E3},
             {"03 ED 00 00 00 00 00 00 00", "", -1},
             {"03 ED 00 00 00 00 00 00 00 00 00 00 00", "DomainAddressSerialNumberResponsePl", 0x3ED},
             {"03 ED 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
              "DomainAddressSerialNumberResponseRf", 0x3ED},
             {"03 EE 00 00 00 00 00 00 00", "", -1},
             {"03 EE 00 00 00 00 00 00 00 00 00", "DomainAddressSerialNumberWritePl", 0x3EE},
             {"03 EE 00 00 00 00 00 00 00 00 00 00 00", "DomainAddressSerialNumberWriteIp", 0x3EE},
             {"01 C3 00 00 00", "ADCResponse", 7},
             {"01 C8 00 0B 01 70", "SystemNetworkParameterRead", 0x1C8},
             {"03 D5 00", "", -1},
             {"01 81", "", -1},
             {"03 D9 01 0E 00 C5 F0 0A", "", -1},
             {"03 CD", "", -1},
             {"03 F0", "", -1},
         }) {
        // Rows named "" must still yield a frame, the plain buffer, rather than throw.
        const Made frame = made(hex(c.hex));
        EXPECT_EQ(frame.name, c.name) << c.hex;
        EXPECT_EQ(frame.apci, c.apci) << c.hex;
    }
}

// The warning carries the 10-bit APCI in decimal: "03 E5" is 0x3E5 = 997 and "00 C1 00 00" is
// 0x0C1 = 193.
TEST(ApduFactory, UnsupportedApcisWarnWithTheDecimalCodeOnlyWhenWarningsPass) {
    for (const auto& [apdu, apci] : std::vector<std::pair<const char*, int>>{
             {"03 E5", 997},     {"00 C1 00 00", 193}, {"01 01", 257},    {"01 41", 321}, {"01 88 01", 392},
             {"01 CB 00", 459},  {"01 D7 00", 471},    {"01 FF 00", 511}, {"02 C3 00", 707},
             {"02 C5 00", 709},  {"02 C6 00", 710},    {"02 FF 00", 767}, {"03 CB 00", 971},
             {"03 DF 00", 991},  {"03 E6 00", 998},    {"03 E7 00", 999}, {"03 EF 00", 1007},
             {"03 F2 00", 1010}, {"03 FF 00", 1023},   {"03 C4 00", 964}, {"02 D0 00", 720},
         }) {
        const Bytes bytes = hex(apdu);
        {
            const talvo::test::LogCapture log("vormek.frame.knx.Factory", Poco::Message::PRIO_WARNING);
            const PropertyCollection properties = describe(*Factory::create(viewOf(bytes), false));
            // An unsupported APCI yields the plain buffer: these two keys and no others.
            EXPECT_EQ(keysOf(properties), (std::vector<std::string>{"frame.data", "frame.size"})) << apdu;
            EXPECT_EQ(log.texts(Poco::Message::PRIO_WARNING),
                      std::vector<std::string>{"Unsupported APCI " + std::to_string(apci)});
        }
        // With the capture at error level the same APDU must leave no line, so the message is
        // logged as a warning and no higher.
        const talvo::test::LogCapture quiet("vormek.frame.knx.Factory", Poco::Message::PRIO_ERROR);
        // The frame is discarded; only what gets logged matters here.
        Factory::create(viewOf(bytes), false);
        EXPECT_TRUE(quiet.lines().empty()) << apdu;
    }
}

TEST(ApduFactory, TooShortApdusBecomePlainBuffersSilentlyAndOneByteThrows) {
    // Captured at trace level, so any message at all from the factory fails the check after the
    // loop.
    const talvo::test::LogCapture log("vormek.frame.knx.Factory", Poco::Message::PRIO_TRACE);
    for (const char* apdu : {"03 D5 00", "03 A1 00 00", "01 C4 00 00", "03 DD 00 FA 12 34 56 78 00 00 00"}) {
        const Bytes bytes = hex(apdu);
        const PropertyCollection properties = describe(*Factory::create(viewOf(bytes), false));
        EXPECT_EQ(keysOf(properties), (std::vector<std::string>{"frame.data", "frame.size"})) << apdu;
        // The plain buffer holds the input bytes unchanged, and its size is their count.
        EXPECT_EQ(valueOf<Bytes>(properties, "frame.data"), bytes);
        EXPECT_EQ(valueOf<unsigned int>(properties, "frame.size"), bytes.size());
    }
    EXPECT_TRUE(log.lines().empty());
    // A single byte cannot hold the APCI, which spans bytes 0 and 1, so creation throws
    // BufferTooSmallCode instead of falling back to a plain buffer.
    EXPECT_EQ(codeThrownBy([] { Factory::create(Buffer(hex("03")), false); }), BufferTooSmallCode);
}

// With the flag false the frame keeps reading the caller's bytes, so a later write shows through;
// with true it holds the bytes as they were when it was created.
TEST(ApduFactory, FramesViewTheApduUnlessACopyIsAsked) {
    Bytes apdu = hex("00 80 0C 1A");
    const Buffer::Ptr viewing = Factory::create(viewOf(apdu), false);
    const Buffer::Ptr copying = Factory::create(viewOf(apdu), true);
    // Changed only after both frames exist; byte 3 lies in the "data" field, which for this
    // GroupValueWrite is every byte after the two APCI bytes.
    apdu[3] = 0x1B;
    EXPECT_EQ(valueOf<Bytes>(describe(*viewing), "data"), hex("0C 1B"));
    EXPECT_EQ(valueOf<Bytes>(describe(*copying), "data"), hex("0C 1A"));
}
