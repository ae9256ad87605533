// The APDU frame factory: the class chosen per APCI and length, the fallbacks, views and copies.
#include "frame/FrameException.h"
#include "frame/knx/Factory.h"
#include "frame/knx/LPDU.h"
#include "support/KnxFrameTestHelpers.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// "frame.name" of the frame the factory makes, or "" for a plain buffer.
std::string frameNameFor(const Bytes& apdu) {
    // Passing false makes the frame refer to the bytes of apdu, so it is described here while apdu
    // is still alive.
    const Buffer::Ptr frame = Factory::create(viewOf(apdu), false);
    // A plain buffer has only "frame.data" and "frame.size", so the default empty string is what
    // marks the fallback.
    return describe(*frame).getProperty("frame.name", std::string()).convert<std::string>();
}

// Puts the APCI big-endian into the first two bytes and leaves every later byte zero, so only the
// length varies between cases. For example, 0x3E1 at length 2 gives 03 E1. Callers pass a length
// of at least two.
Bytes apduOf(unsigned short apci, std::size_t length) {
    Bytes apdu(length, 0x00);
    apdu[0] = static_cast<unsigned char>(apci >> 8);
    apdu[1] = static_cast<unsigned char>(apci & 0xFF);
    return apdu;
}

}  // namespace

// Each case pairs a management APCI with a length and the class name the factory must pick for it.
TEST(Factory, ManagementServicesGetTheirClass) {
    struct Case {
        unsigned short apci;
        std::size_t length;
        const char* name;
    };
    for (const Case& c : {
             Case{0x1C8, 7, "SystemNetworkParameterRead"},
             Case{0x1C9, 6, "SystemNetworkParameterResponse"},
             Case{0x1CA, 6, "SystemNetworkParameterWrite"},
             Case{0x1CC, 10, "PropertyExtValueRead"},
             Case{0x1CD, 12, "PropertyExtValueResponse"},
             Case{0x1CE, 10, "PropertyExtValueWriteCon"},
             Case{0x1CF, 11, "PropertyExtValueWriteConRes"},
             Case{0x1D0, 10, "PropertyExtValueWriteUnCon"},
             Case{0x1D1, 10, "PropertyExtValueInfoReport"},
             Case{0x1D2, 9, "PropertyExtDescriptionRead"},
             Case{0x1D3, 17, "PropertyExtDescriptionResponse"},
             Case{0x1D4, 7, "FunctionPropertyExtCommand"},
             Case{0x1D5, 7, "FunctionPropertyExtStateRead"},
             Case{0x1D6, 8, "FunctionPropertyExtStateResponse"},
             Case{0x3E1, 2, "DomainAddressRead"},
             Case{0x3EC, 8, "DomainAddressSerialNumberRead"},
             Case{0x3F1, 13, "SecureApdu"},
         }) {
        // The APCI is streamed as a decimal number, so a failure for 0x1C8 reads 456.
        EXPECT_EQ(frameNameFor(apduOf(c.apci, c.length)), c.name) << c.apci;
    }
}

// One APCI maps to several classes, chosen by length alone. For 0x3E0, three bytes give a plain
// buffer, 4 to 7 give Pl and 8 gives Rf. For 0x3ED, 14 to 28 give Rf and 29 gives Ip. For 0x3EE
// the order differs: 10 to 11 give Pl, 12 to 13 give Ip and 14 gives Rf.
TEST(Factory, DomainAddressFormsByLength) {
    struct Case {
        unsigned short apci;
        std::size_t length;
        const char* name;  // "" for the plain buffer of an APDU below the class minimum
    };
    for (const Case& c : {
             Case{0x3E0, 3, ""},
             Case{0x3E0, 4, "DomainAddressWritePl"},
             Case{0x3E0, 7, "DomainAddressWritePl"},
             Case{0x3E0, 8, "DomainAddressWriteRf"},
             Case{0x3E2, 7, "DomainAddressResponsePl"},
             Case{0x3E2, 8, "DomainAddressResponseRf"},
             Case{0x3E3, 15, "DomainAddressSelectiveType0Read"},
             Case{0x3E3, 16, "DomainAddressSelectiveType1Read"},
             Case{0x3ED, 9, ""},
             Case{0x3ED, 13, "DomainAddressSerialNumberResponsePl"},
             Case{0x3ED, 14, "DomainAddressSerialNumberResponseRf"},
             Case{0x3ED, 28, "DomainAddressSerialNumberResponseRf"},
             Case{0x3ED, 29, "DomainAddressSerialNumberResponseIp"},
             Case{0x3EE, 9, ""},
             Case{0x3EE, 10, "DomainAddressSerialNumberWritePl"},
             Case{0x3EE, 11, "DomainAddressSerialNumberWritePl"},
             Case{0x3EE, 12, "DomainAddressSerialNumberWriteIp"},
             Case{0x3EE, 13, "DomainAddressSerialNumberWriteIp"},
             Case{0x3EE, 14, "DomainAddressSerialNumberWriteRf"},
         }) {
        EXPECT_EQ(frameNameFor(apduOf(c.apci, c.length)), c.name) << c.apci << " with " << c.length << " bytes";
    }
    // The selective type byte is not consulted.
    Bytes typeZero = apduOf(0x3E3, 16);
    typeZero[2] = 0;
    // A length of 16 still gives the Type1 class with byte 2 at zero, so only the length separates
    // the two selective forms.
    EXPECT_EQ(frameNameFor(typeZero), "DomainAddressSelectiveType1Read");
}

// Each APDU is paired with its APCI in decimal, as the warning prints it: 03 E5 is 0x3E5, or 997,
// and 00 C1 is 0xC1, or 193.
TEST(Factory, UnsupportedApciGivesAPlainBufferAndAWarning) {
    for (const auto& [apdu, apci] : std::vector<std::pair<Bytes, int>>{{hex("03 E5"), 997}, {hex("00 C1 00 00"), 193}}) {
        // A new capture in each iteration means the single-line check counts only the warning of
        // that APDU.
        const talvo::test::LogCapture log("vormek.frame.knx.Factory", Poco::Message::PRIO_WARNING);
        const Buffer::Ptr frame = Factory::create(viewOf(apdu), false);
        ASSERT_TRUE(frame);
        const PropertyCollection properties = describe(*frame);
        EXPECT_EQ(keysOf(properties), (std::vector<std::string>{"frame.data", "frame.size"}));
        // The fallback keeps every input byte, the APCI included.
        EXPECT_EQ(valueOf<Bytes>(properties, "frame.data"), apdu);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        // std::to_string formats the APCI in decimal, not hex.
        EXPECT_EQ(lines[0].text, "Unsupported APCI " + std::to_string(apci));
        EXPECT_EQ(lines[0].priority, Poco::Message::PRIO_WARNING);
    }
}

TEST(Factory, TooShortForItsClassGivesAPlainBufferSilently) {
    const talvo::test::LogCapture log("vormek.frame.knx.Factory", Poco::Message::PRIO_WARNING);
    // 0x1D6 got its class with 8 bytes in the management case above. These are 7 bytes, so the
    // factory falls back without a warning.
    const Bytes apdu = hex("01 D6 C3 88 00 10 35");
    const Buffer::Ptr frame = Factory::create(viewOf(apdu), false);
    EXPECT_EQ(keysOf(describe(*frame)), (std::vector<std::string>{"frame.data", "frame.size"}));
    // No warning separates this fallback from the unsupported-APCI path.
    EXPECT_TRUE(log.lines().empty());
}

TEST(Factory, NoApciBelowTwoBytes) {
    // One byte or none cannot hold a two-byte APCI. The factory throws in both cases, whether it
    // copies or not.
    EXPECT_EQ(codeThrownBy([] { Factory::create(Buffer(hex("01")), false); }), BufferTooSmallCode);
    EXPECT_EQ(codeThrownBy([] { Factory::create(Buffer(), true); }), BufferTooSmallCode);
}

TEST(Factory, ViewOrCopyOfTheApdu) {
    // 0x1CD with 12 bytes, the length that gave PropertyExtValueResponse above. Its "data" is the
    // last two bytes.
    Bytes apdu = hex("01 CD 00 0B 00 14 19 01 00 01 08 00");
    // The frames built from this buffer are checked against the address of apdu itself.
    const Buffer view(apdu.data(), apdu.size(), true);
    const Buffer::Ptr viewing = Factory::create(view, false);
    const Buffer::Ptr copying = Factory::create(view, true);
    EXPECT_EQ(viewing->getData(), apdu.data());
    EXPECT_NE(copying->getData(), apdu.data());
    // The change reaches only the viewing frame: it reads 08 42, while the copy still holds 08 00.
    apdu[11] = 0x42;
    EXPECT_EQ(valueOf<Bytes>(describe(*viewing), "data"), hex("08 42"));
    EXPECT_EQ(valueOf<Bytes>(describe(*copying), "data"), hex("08 00"));

    // 03 E5 is unsupported, so this is the plain fallback. The copy flag still makes it own its
    // bytes, which outlive the temporary Bytes.
    const Buffer::Ptr plainCopy = Factory::create(Buffer(hex("03 E5 01")), true);
    EXPECT_TRUE(plainCopy->isOwning());
}

TEST(Factory, FromAnLpdu) {
    // The APDU starts at offset 9, at the TPCI octet after the length byte 09, and begins 01 CC,
    // so its APCI is 0x1CC.
    Bytes telegram = hex("29 00 BC E0 11 01 0A 01 09 01 CC 00 0B 00 14 19 01 00 01");
    const LPDU lpdu(telegram.data(), telegram.size(), true);
    const Buffer::Ptr frame = Factory::createFromLpdu(lpdu, false);
    ASSERT_TRUE(frame);
    // With false the APDU frame refers into the telegram, not to a copy.
    EXPECT_EQ(frame->getData(), telegram.data() + 9);
    EXPECT_EQ(valueOf<std::string>(describe(*frame), "frame.name"), "PropertyExtValueRead");
    // Byte 18 is the low byte of start_index. The frame reads the change, so it is still a view.
    telegram[18] = 0x07;
    EXPECT_EQ(valueOf<unsigned short>(describe(*frame), "start_index"), 7);

    const Bytes oneByteApdu = hex("29 00 BC E0 11 01 0A 01 00 00");
    // This ten-byte telegram ends at the TPCI octet, leaving a one-byte APDU. createFromLpdu
    // returns null here where create would throw.
    EXPECT_FALSE(Factory::createFromLpdu(LPDU(oneByteApdu.data(), oneByteApdu.size(), true), false));
}

TEST(Factory, ThreadsDescribeTelegramsAtOnce) {
    // The first unsupported APCI and the first lookup of the table happen on several threads at once.
    const std::vector<Bytes> telegrams{hex("29 00 BC E0 11 01 0A 01 01 03 E5"),
                                       hex("29 00 BC E0 11 01 0A 01 09 01 CC 00 0B 00 14 19 01 00 01"),
                                       hex("29 00 BC E0 11 01 0A 01 0C 03 F1 05 01 02 03 04 05 06 A1 A2 A3 A4")};
    // The shared future holds all four workers at one gate, so their first describes overlap.
    std::promise<void> start;
    const std::shared_future<void> started = start.get_future().share();
    std::vector<std::future<std::size_t>> workers;
    for (int thread = 0; thread < 4; ++thread)
        workers.push_back(std::async(std::launch::async, [&] {
            started.wait();
            std::size_t described = 0;
            for (int round = 0; round < 50; ++round)
                for (const Bytes& telegram : telegrams)
                    described += keysOf(describe(LPDU(telegram.data(), telegram.size(), true))).size();
            return described;
        }));
    start.set_value();
    std::vector<std::size_t> counts;
    for (auto& worker : workers)
        counts.push_back(worker.get());
    for (std::size_t count : counts)
        EXPECT_EQ(count, counts.front());
}
