// The cEMI dispatch: every message code of its table tested and described by the right class, the
// hand-offs of object-server frames, and the exceptions of short messages.
#include "frame/FrameException.h"
#include "frame/knx/CemiDispatch.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// Runs the dispatch into a fresh collection and returns it.
PropertyCollection dispatched(const Bytes& bytes) {
    PropertyCollection properties;
    cemiToProperties(properties, viewOf(bytes));
    return properties;
}

}  // namespace

TEST(CemiDispatch, EveryCodeByItsClass) {
    struct Case {
        const char* message;
        bool valid;
        const char* frameName;  // nullptr: no frame class describes it
    };
    // Codes 10, 2B, 2D and 2F go to Busmonitor; 11, 29 and 2E to LPDU; 41, 4A, 89 and 94 to
    // Transport; F5 to FC to the property classes. In these cases F5 and FB pick the negative
    // class when byte 5 is 00, and otherwise the class without or with data.
    const std::vector<Case> cases{
        {"10 00 BC 11 01 0A 02 E1 00 81 3A", true, "Busmonitor"},
        {"2B 00 CC", true, "Busmonitor"},
        {"2D 00 F0", true, "Busmonitor"},
        {"2F 00 E1", true, "Busmonitor"},
        {"11 00 BC E0 11 01 0A 02 01 00 81", true, "LPDU"},
        {"29 00 BC E0 11 01 0A 02 01 00 81", true, "LPDU"},
        {"2E 00 BC E0 11 01 0A 02 01 00 81", true, "LPDU"},
        {"41 00 00 00 00 00 00 00 01 00 80", true, "Transport"},
        {"4A 00 00 00 00 00 00 00 01 00 80", true, "Transport"},
        {"89 00 00 00 00 00 00 00 01 00 80", true, "Transport"},
        {"94 00 00 00 00 00 00 00 01 00 80", true, "Transport"},
        {"F5 00 0B 01 35 10 01", true, "GenericMPropWithoutData"},
        {"F5 00 0B 01 35 00 01 07", true, "GenericMPropNegative"},
        {"F6 00 0B 01 35 10 01 12 34", true, "GenericMPropWithData"},
        {"F7 00 0B 01 35 10 01 12 34", true, "GenericMPropWithData"},
        {"FB 00 0B 01 35 10 01 12 34", true, "GenericMPropWithData"},
        {"FB 00 0B 01 35 00 01 07", true, "GenericMPropNegative"},
        {"FC 00 0B 01 35 10 01", true, "GenericMPropWithoutData"},
        {"F8 00 0B 01 35", true, "MFuncPropReq"},
        {"F9 00 0B 01 35 01", true, "MFuncPropReq"},
        {"FA 00 0B 01 35 00", true, "MFuncPropCon"},
        {"2B 00", false, nullptr},  // the bus-monitor description needs the control byte
        {"12", false, nullptr},
    };
    // Each case checks validity. Only cases with a class also check the frame name, the protocol
    // and that message_code echoes byte 0.
    for (const Case& c : cases) {
        const Bytes bytes = hex(c.message);
        EXPECT_EQ(isCemiFrameValid(viewOf(bytes)), c.valid) << c.message;
        if (c.frameName == nullptr)
            continue;
        const auto properties = dispatched(bytes);
        EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), c.frameName) << c.message;
        EXPECT_EQ(valueOf<std::string>(properties, "frame.protocol"), "knx") << c.message;
        EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), bytes[0]) << c.message;
    }
}

TEST(CemiDispatch, HandOffsAndCodesWithoutAClass) {
    struct Case {
        const char* message;
        std::vector<std::string> keys;
        const char* protocol;
    };
    // F0 or C0 alone, and the unknown 12, stay on the knx side. F0 followed by more bytes goes to
    // kivo, and C0 or C1 followed by more bytes goes to kivo.host_security. A hand-off writes only
    // the protocol key.
    const std::vector<Case> cases{
        {"F0", {"frame.protocol", "message_code"}, "knx"},
        {"F0 01", {"frame.protocol"}, "kivo"},
        {"C0", {"frame.protocol"}, "knx"},
        {"C1 00", {"frame.protocol"}, "kivo.host_security"},
        {"C0 00 00", {"frame.protocol"}, "kivo.host_security"},
        {"12", {"frame.protocol", "message_code"}, "knx"},
    };
    for (const Case& c : cases) {
        const Bytes bytes = hex(c.message);
        // None of these is a valid cEMI frame, yet each still gets described.
        EXPECT_FALSE(isCemiFrameValid(viewOf(bytes))) << c.message;
        const auto properties = dispatched(bytes);
        EXPECT_EQ(keysOf(properties), c.keys) << c.message;
        EXPECT_EQ(valueOf<std::string>(properties, "frame.protocol"), c.protocol) << c.message;
        // message_code is checked only when present, since hand-offs and C0 omit it.
        if (properties.hasProperty("message_code"))
            EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), bytes[0]) << c.message;
    }
}

TEST(CemiDispatch, ShortMessagesThrow) {
    const Bytes empty;
    // An empty message has no code byte, so both validity and description throw out-of-bounds.
    EXPECT_THROW(isCemiFrameValid(viewOf(empty)), OutOfBoundsException);
    PropertyCollection properties;
    EXPECT_THROW(cemiToProperties(properties, viewOf(empty)), OutOfBoundsException);

    const Bytes sixBytes = hex("FC 00 0B 01 35 10");
    // Six bytes are too few for an FC message, so the validity check throws too-small rather than
    // returning false.
    EXPECT_THROW(isCemiFrameValid(viewOf(sixBytes)), BufferTooSmallException);
    // A negative confirmation without its error code.
    for (const char* text : {"FB 00 0B 01 35 00 01", "F5 00 0B 01 35 00 01"}) {
        const Bytes bytes = hex(text);
        // Validity accepts a negative confirmation without its error byte. Only the description
        // needs that byte, and it throws.
        EXPECT_TRUE(isCemiFrameValid(viewOf(bytes))) << text;
        EXPECT_THROW(cemiToProperties(properties, viewOf(bytes)), BufferTooSmallException) << text;
    }
}

// The description of a cEMI message inside another frame starts from the outer frame's keys; the
// message's own protocol replaces the outer one, also where no frame class writes it.
TEST(CemiDispatch, ProtocolSetLast) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"2B 00 CC", "knx"},  {"12", "knx"},   {"C0", "knx"},
        {"F0", "knx"},        {"F0 01", "kivo"}, {"C1 00", "kivo.host_security"},
    };
    for (const auto& [message, protocol] : cases) {
        PropertyCollection properties;
        // A preset outer protocol must be overwritten in every case, including codes that no frame
        // class describes.
        properties.setProperty("frame.protocol", std::string("usb"));
        cemiToProperties(properties, viewOf(hex(message)));
        EXPECT_EQ(valueOf<std::string>(properties, "frame.protocol"), protocol) << message;
    }
}
