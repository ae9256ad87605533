// The cEMI frames that carry an APDU describe it through the factory under "apdu": the data-link
// frame, the bus-monitor frame (whose APDU ends before the checksum) and the transport frame.
#include "../support/KnxFrameTestHelpers.h"
#include "frame/knx/Busmonitor.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/Transport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

// Each carrier must pass the factory exactly its APDU: the bus-monitor rows lose their last byte
// (0x3A or 0x2A), and the two bus-monitor header layouts must lead to the same "00 81".
TEST(ApduInCemiFrames, EachCarrierDescribesTheFrameOfItsApdu) {
    struct Case {
        const char* telegram;
        std::function<PropertyCollection(const Bytes&)> describeTelegram;
        const char* apdu;
        const char* name;
    };
    // Each lambda wraps one carrier's constructor, so all three kinds fit behind the single
    // std::function signature of the table.
    const auto lpdu = [](const Bytes& b) { return describe(LPDU(b.data(), b.size(), true)); };
    const auto busmonitor = [](const Bytes& b) { return describe(Busmonitor(b.data(), b.size(), true)); };
    const auto transport = [](const Bytes& b) { return describe(Transport(b.data(), b.size(), true)); };
    for (const Case& c : {
             // The LPDU header here is the same one the peer test builds in tunnelledIndication;
             // the byte before the APDU is its size minus one, 01 for the two-byte "00 81".
             Case{"29 00 BC E0 11 01 0A 01 01 00 81", lpdu, "00 81", "GroupValueWriteShort"},
             Case{"2B 00 BC 11 01 0A 02 E1 00 81 3A", busmonitor, "00 81", "GroupValueWriteShort"},
             Case{"2B 00 3C E0 11 01 0A 02 01 00 81 3A", busmonitor, "00 81", "GroupValueWriteShort"},
             Case{"2B 00 BC 11 01 0A 02 E3 00 80 0C 1A 2A", busmonitor, "00 80 0C 1A", "GroupValueWrite"},
             Case{"94 00 00 00 00 00 00 00 05 03 D5 01 0E 10 01", transport, "03 D5 01 0E 10 01", "PropertyValueRead"},
         }) {
        // Adds the telegram to any failure reported in this iteration, since the three checks
        // below do not print it themselves.
        SCOPED_TRACE(c.telegram);
        const PropertyCollection properties = c.describeTelegram(hex(c.telegram));
        // The APDU must come out intact whatever the carrier, so the factory sees the same bytes
        // it would be given alone.
        EXPECT_EQ(valueOf<Bytes>(properties, "apdu.frame.data"), hex(c.apdu));
        EXPECT_EQ(valueOf<std::string>(properties, "apdu.frame.name"), c.name);
        EXPECT_EQ(valueOf<std::string>(properties, "apdu.frame.protocol"), "knx");
    }
}
