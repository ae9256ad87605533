// The KNXnet/IP device record: its service-family queries, filling it from a server's device
// information block (knxd's search response), and the parse of the maker's manufacturer-data DIBs.
#include "access/ip/details/KnxNetIpDevice.h"
#include "knx/KnxNetIpFrames.h"
#include "support/KnxNetIpFixtures.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/Logger.h>

using vormek::access::applyManufacturerDibs;
using vormek::access::KnxNetIpDevice;
using Families = KnxNetIpDevice::ServiceFamilies;

// A fresh record supports and secures no family, is not in programming mode, and has neither a
// medium status nor a device descriptor. Asking for the version of an unsupported family throws a
// plain Poco::Exception with code 0 instead of returning a default.
TEST(KnxNetIpDevice, NewRecordOffersNoServiceFamily)
{
    const KnxNetIpDevice device;
    EXPECT_FALSE(device.supportsServiceFamily(2));
    EXPECT_FALSE(device.isServiceFamilySecured(9));
    EXPECT_FALSE(device.isProgrammingMode());
    EXPECT_FALSE(device.getMediumStatus().has_value());
    EXPECT_FALSE(device.getDeviceDescriptorType0().has_value());
    try {
        device.getServiceFamilyVersion(2);
        FAIL() << "no exception";
    } catch (const Poco::Exception& error) {
        EXPECT_EQ(error.message(), "KNXnet/IP service family (2) is not supported");
        EXPECT_EQ(error.code(), 0);
    }
}

TEST(KnxNetIpDevice, TakesKnxdsSearchResponse)
{
    vormek::knx::SearchResponseFrame frame;
    // The frame is decoded from a recorded knxd answer. The device information and the supported
    // families are separate parts of its body, and each needs its own setter call.
    frame.decode(talvo::test::knxdAnswer("search_response"));
    ASSERT_TRUE(frame.isValid());

    KnxNetIpDevice device;
    device.setDeviceInformation(frame.getBody().getDeviceInformation());
    device.setServiceFamilies(frame.getBody().getSupportedServices().getServiceFamilies());

    // Medium 0x02 is the bit that isMediumTp1 tests in the address-value tests.
    EXPECT_EQ(device.getKnxMedium(), 0x02);
    EXPECT_EQ(device.getIndividualAddress(), 0x0001);
    EXPECT_EQ(talvo::test::toHex(device.getSerialNumber().toVector()), "010203040506");
    EXPECT_EQ(device.getMulticastAddress().toString(), "224.0.23.12");
    EXPECT_EQ(talvo::test::toHex(device.getMacAddress().toVector()), "866d0fb651c4");
    EXPECT_EQ(device.getFriendlyName(), "talvo-test");
    EXPECT_TRUE(device.supportsServiceFamily(4));
    EXPECT_FALSE(device.supportsServiceFamily(3));
    EXPECT_EQ(device.getServiceFamilyVersion(2), 1);
}

TEST(KnxNetIpDevice, FirstEntryOfAFamilyGivesItsVersion)
{
    KnxNetIpDevice device;
    // When a family is listed twice, the first entry counts, so family 4 reports version 2, not 1.
    // Secured families are kept in a list separate from the supported ones.
    device.setServiceFamilies({{4, 2}, {4, 1}});
    device.setSecuredServiceFamilies({{9, 1}});
    // A device status of 0x01, with only the low bit set, puts the record in programming mode.
    device.setDeviceStatus(0x01);
    EXPECT_EQ(device.getServiceFamilyVersion(4), 2);
    EXPECT_TRUE(device.isServiceFamilySecured(9));
    EXPECT_TRUE(device.isProgrammingMode());
}

TEST(KnxNetIpDevice, ManufacturerDibsOfTheMakerOnly)
{
    const std::string additional = "Invalid additional DIP (Structure Length). Ignore it.";
    const std::string subLength = "Invalid Brannholt DIP (Structure Length). Ignore it.";
    const std::string minLength = "Invalid Brannholt DIP (Min Length). Ignore it.";
    // Each case gives the input bytes as hex, the families expected in the first and second
    // manufacturer lists, and the exact warnings logged, in order.
    struct Case {
        std::string hex;
        Families families1;
        Families families2;
        std::vector<std::string> warnings;
    };
    // Only the maker's manufacturer DIBs add families; DIBs of other makers and other DIB types
    // are skipped whole. The three cases that log the additional-DIB warning yield no families. A
    // sub-block or min-length warning keeps the sub-blocks read before the bad one.
    const Case cases[] = {
        {"0cfe7e5a" "01040801" "02040802", {{8, 1}}, {{8, 2}}, {}},
        {"08fe7e5a01040801" "08fe7e5a01040901", {{8, 1}, {9, 1}}, {}, {}},
        {"0cfe00c5" "01040801" "02040802", {}, {}, {}},  // another manufacturer
        {"04fe7e5a" "08fe7e5a01040801", {{8, 1}}, {}, {}},  // too short to hold sub-blocks
        {"0c0800000000000000000000" "08fe7e5a02040802", {}, {{8, 2}}, {}},  // another DIB type
        {"0dfe7e5a" "0105080100" "01040902", {{9, 2}}, {}, {}},  // sub-blocks of length 5 are skipped
        {"00fe7e5a01040801", {}, {}, {additional}},
        {"01", {}, {}, {additional}},
        {"10fe7e5a01040801", {}, {}, {additional}},
        {"0afe7e5a" "01040801" "0108", {{8, 1}}, {}, {subLength}},
        {"09fe7e5a" "01040801" "01", {{8, 1}}, {}, {minLength}},
        // A sub-block of length 0 would never advance: it ends its DIB, the next one is read.
        {"0afe7e5a" "0100" "01040801" "08fe7e5a02040802", {}, {{8, 2}}, {subLength}},
    };

    // A fresh log capture and a fresh record for each case stop families and warnings from leaking
    // into the next case.
    for (const Case& c : cases) {
        const talvo::test::LogCapture log("test.KnxNetIpDevice");
        KnxNetIpDevice device;
        applyManufacturerDibs(device, talvo::test::fromHex(c.hex), Poco::Logger::get("test.KnxNetIpDevice"));
        EXPECT_EQ(device.getManufacturerFamilies1(), c.families1) << c.hex;
        EXPECT_EQ(device.getManufacturerFamilies2(), c.families2) << c.hex;
        EXPECT_EQ(log.texts(), c.warnings) << c.hex;
    }
}
