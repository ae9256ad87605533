// The frame, address and link-layer columns of the telegram interpreter: from real telegrams as
// interfaces deliver them (through the frame describers), and from hand-made descriptions for the
// flags and values the describers rarely give.
#include "support/InterpreterTesting.h"
#include "vormek/access/busmonitor/TelegramInterpreter.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <random>

namespace {

using namespace talvo::test;
namespace ti = qcl::TelegramInterpreter;
using Poco::Dynamic::Var;

// One sample telegram with its direction and the texts expected in nine columns, where an empty
// string means a blank column.
struct TelegramCase {
    const char* sample;
    bool sent;
    const char* service;
    const char* source;
    const char* destination;
    const char* control;
    const char* priority;
    const char* hopCount;
    const char* tpci;
    const char* sequence;
    const char* apci;
};

TEST(LinkLayerColumns, RealTelegramsGiveTheirColumnTexts)
{
    // Individual addresses are padded to fixed widths, as in " 1. 1.  5", and group addresses show
    // three levels. A sent frame from the interface shows "PC" as its source, and the same request
    // received shows 0.0.0. Busmonitor acknowledgements fill only the control column. Local
    // management frames swap PC and Local with the direction.
    const TelegramCase cases[] = {
        {"group_write_ind", false, "L-Data.ind", " 1. 1.  5", "1/2/3", "S  ", "lo", "6", "U-Data", "", "GrpValWrite"},
        {"group_write_req", true, "L-Data.req", "PC", "1/2/3", "S  ", "hi", "6", "U-Data", "", "GrpValWrite"},
        {"group_write_req", false, "L-Data.req", " 0. 0.  0", "1/2/3", "S  ", "hi", "6", "U-Data", "", "GrpValWrite"},
        {"group_write_con", true, "L-Data.con", "PC", "1/2/3", "S  ", "hi", "6", "U-Data", "", "GrpValWrite"},
        {"group_read", false, "L-Data.ind", " 1. 1.  5", "1/2/3", "S  ", "al", "6", "U-Data", "", "GrpValRead"},
        {"group_response_repeated", false, "L-Data.ind", " 1. 1.  5", "1/2/3", "S R", "lo", "6", "U-Data", "", "GrpValResp"},
        {"individual_address_read", false, "L-Data.ind", " 1. 1.  5", "Broadc", "S  ", "sys", "6", "U-Data", "", "IndAddrRead"},
        {"t_connect", false, "L-Data.ind", " 1. 1.  5", " 1. 2.  1", "S  ", "sys", "6", "Open", "", ""},
        {"t_disconnect", false, "L-Data.ind", " 1. 1.  5", " 1. 2.  1", "S  ", "sys", "6", "Close", "", ""},
        {"property_value_read", false, "L-Data.ind", " 1. 1.  5", " 1. 2.  1", "S  ", "sys", "6", "N-Data", "0", "PropValRead"},
        {"t_ack", false, "L-Data.ind", " 1. 2.  1", " 1. 1.  5", "S  ", "sys", "6", "T-Ack", "0", ""},
        {"t_nack", false, "L-Data.ind", " 1. 1.  5", " 1. 2.  1", "S  ", "sys", "6", "T-Nack", "3", ""},
        {"device_descriptor_read", false, "L-Data.ind", " 1. 1.  5", " 1. 2.  1", "S  ", "sys", "6", "N-Data", "1", "DevDescRead"},
        {"property_ext_value_response_extended", false, "L-Data.ind", " 1. 1.  5", " 1. 2.  1", "L  ", "sys", "6", "N-Data", "5", "PropExtValResp"},
        {"busmon_data", false, "L-Busmon.ind", " 1. 1.  5", "1/2/3", "S  ", "lo", "6", "U-Data", "", "GrpValWrite"},
        {"busmon_extended", false, "L-Busmon.ind", " 1. 1.  5", " 1. 2.  1", "L  ", "sys", "6", "N-Data", "5", "PropExtValResp"},
        {"busmon_ack", false, "L-Busmon.ind", "", "", "ACK", "", "", "", "", ""},
        {"busmon_nack", false, "L-Busmon.ind", "", "", "NACK", "", "", "", "", ""},
        {"busmon_busy", false, "L-Busmon.ind", "", "", "BUSY", "", "", "", "", ""},
        {"busmon_nack_busy", false, "L-Busmon.ind", "", "", "NK+BS", "", "", "", "", ""},
        {"prop_read_req", true, "M-PropRead.req", "PC", "Local", "", "", "", "", "", ""},
        {"prop_read_con", false, "M-PropRead.con", "Local", "PC", "", "", "", "", "", ""},
        {"reset_req", true, "M-Reset.req", "PC", "Local", "", "", "", "", "", ""},
        {"tunnelling_group_write", false, "Tunneling.req", " 1. 1.  5", "1/2/3", "S  ", "lo", "6", "U-Data", "", "GrpValWrite"},
        {"tunnelling_t_connect", false, "Tunneling.req", " 1. 1.  5", " 1. 2.  1", "S  ", "sys", "6", "Open", "", ""},
        {"device_configuration_prop_read", true, "DevConfig.req", "PC", "Local", "", "", "", "", "", ""},
        {"device_configuration_prop_read", false, "DevConfig.req", "Local", "PC", "", "", "", "", "", ""},
        {"tunnelling_ack", false, "Tunneling.ack", "", "", "", "", "", "", "", ""},
    };
    for (const TelegramCase& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + (c.sent ? " sent" : " received"));
        // interpret fills all columns from one description, and sent changes only the texts that
        // depend on direction, such as PC and Local.
        const ColumnTexts texts = interpret(describeSample(c.sample), c.sent);
        EXPECT_EQ(texts.service.toStdString(), c.service);
        EXPECT_EQ(texts.source.toStdString(), c.source);
        EXPECT_EQ(texts.destination.toStdString(), c.destination);
        EXPECT_EQ(texts.control.toStdString(), c.control);
        EXPECT_EQ(texts.priority.toStdString(), c.priority);
        EXPECT_EQ(texts.hopCount.toStdString(), c.hopCount);
        EXPECT_EQ(texts.tpci.toStdString(), c.tpci);
        EXPECT_EQ(texts.sequence.toStdString(), c.sequence);
        EXPECT_EQ(texts.apci.toStdString(), c.apci);
        // None of the samples fills the acknowledgement, start item or item count columns.
        EXPECT_TRUE(texts.linkLayerAck.isEmpty());
        EXPECT_TRUE(texts.startItem.isEmpty());
        EXPECT_TRUE(texts.numberOfItems.isEmpty());
    }
}

struct CollectionCase {
    const char* what;
    KeyValues values;
    const char* expected;
};

TEST(LinkLayerColumns, ControlFollowsFrameFormatAndFlags)
{
    // S or L comes from frame_type_flag 1 or 0. The repeat flag reads in reverse for an indication
    // (0 gives "R") and for a request (0 gives "!R"), and confirm_flag 1 adds "E". A message code
    // given as text counts as none and clears the column. Acknowledgement type 0xC0 is BUSY,
    // unknown or negative types give ERROR, and an acknowledgement without its type byte gives
    // nothing.
    const CollectionCase cases[] = {
        {"request, not to be repeated", {{"message_code", 0x11}, {"control_field_1.frame_type_flag", 1},
            {"control_field_1.repeat_flag", 0}, {"control_field_1.confirm_flag", 0}}, "S !R"},
        {"indication, repeated", {{"message_code", 0x29}, {"control_field_1.frame_type_flag", 1},
            {"control_field_1.repeat_flag", 0}, {"control_field_1.confirm_flag", 0}}, "S R"},
        {"indication, first sending", {{"message_code", 0x29}, {"control_field_1.frame_type_flag", 1},
            {"control_field_1.repeat_flag", 1}}, "S  "},
        {"extended, confirm error, no message code", {{"control_field_1.frame_type_flag", 0},
            {"control_field_1.repeat_flag", 0}, {"control_field_1.confirm_flag", 1}}, "L E"},
        {"message code as text is no message code", {{"message_code", std::string("17")},
            {"control_field_1.repeat_flag", 0}}, ""},
        {"l_data with no flags", {{"frame_format", std::string("l_data")}}, ""},
        {"busy", {{"frame_format", std::string("l_ack")}, {"l_ack_type", 0xC0}}, "BUSY"},
        {"unknown acknowledgement", {{"frame_format", std::string("l_ack")}, {"l_ack_type", 0x01}}, "ERROR"},
        {"negative acknowledgement byte", {{"frame_format", std::string("l_ack")}, {"l_ack_type", -52}}, "ERROR"},
        {"acknowledgement without its byte", {{"frame_format", std::string("l_ack")},
            {"control_field_1.frame_type_flag", 1}}, ""},
        {"poll", {{"frame_format", std::string("l_poll")}, {"control_field_1.frame_type_flag", 1}}, "POLL"},
        {"invalid", {{"frame_format", std::string("l_invalid")}}, "ERROR"},
    };
    for (const CollectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ti::controlText(collectionOf(c.values)).toStdString(), c.expected);
    }
}

struct AddressCase {
    const char* what;
    KeyValues values;
    bool sent;
    const char* source;
    const char* destination;
};

TEST(LinkLayerColumns, AddressesBroadcastsAndTheLocalInterface)
{
    // 0x1105 splits into 1.1.5 and 0x0A03 into 1/2/3, so 0xFFFF gives 15.15.255 and 31/7/255.
    // Destination 0 is a broadcast unless the address type marks it individual, and
    // system_broadcast_flag false turns it into a system broadcast. Addresses given as text give
    // empty columns. PC and Local appear only for the listed knx codes and for a KNXnet/IP device
    // configuration request.
    const AddressCase cases[] = {
        {"group address", {{"source", 0x1105}, {"destination", 0x0A03},
            {"control_field_2.destination_address_type", 1}}, false, " 1. 1.  5", "1/2/3"},
        {"largest addresses", {{"source", 0xFFFF}, {"destination", 0xFFFF}}, false, "15.15.255", "31/7/255"},
        {"no address type is a group", {{"destination", 0x0A03}}, false, "", "1/2/3"},
        {"individual destination", {{"destination", 0x1201},
            {"control_field_2.destination_address_type", 0}}, true, "", " 1. 2.  1"},
        {"broadcast without its flag", {{"destination", 0}}, false, "", "Broadc"},
        {"system broadcast", {{"destination", 0}, {"control_field_1.system_broadcast_flag", false}}, false, "", "SysBroadc"},
        {"individual 0.0.0 is no broadcast", {{"destination", 0},
            {"control_field_2.destination_address_type", 0}}, false, "", " 0. 0.  0"},
        {"source 0 received", {{"source", 0}}, false, " 0. 0.  0", ""},
        {"source 0 sent", {{"source", 0}}, true, "PC", ""},
        {"address as text is no address", {{"source", std::string("4357")}, {"destination", std::string("1")}}, false, "", ""},
        {"sent local management", {{"frame.protocol", std::string("knx")}, {"message_code", 0xFC}}, true, "PC", "Local"},
        {"received local management", {{"frame.protocol", std::string("knx")}, {"message_code", 0xFB}}, false, "Local", "PC"},
        {"local transport", {{"frame.protocol", std::string("knx")}, {"message_code", 0x41}}, true, "PC", "Local"},
        {"no local code", {{"frame.protocol", std::string("knx")}, {"message_code", 0xF3}}, true, "", ""},
        {"device configuration", {{"frame.protocol", std::string("KNXnet/IP")},
            {"frame.name", std::string("DeviceConfigurationRequest")}, {"message_code", 0xFB}}, false, "Local", "PC"},
        {"tunnelled management code", {{"frame.protocol", std::string("KNXnet/IP")},
            {"frame.name", std::string("TunnellingRequest")}, {"message_code", 0xFB}}, false, "", ""},
        {"other protocol", {{"frame.protocol", std::string("ft12")}, {"message_code", 0xFC}}, true, "", ""},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.what);
        const vormek::utility::PropertyCollection properties = collectionOf(c.values);
        EXPECT_EQ(ti::sourceAddressText(properties, c.sent).toStdString(), c.source);
        EXPECT_EQ(ti::destinationAddressText(properties, c.sent).toStdString(), c.destination);
    }
}

TEST(LinkLayerColumns, ServicePriorityAndCounts)
{
    // For KNXnet/IP the header's service type wins over the frame name. For knx the message code
    // is used, and an unknown code gives "Unknown". With neither, the frame name is shown as it
    // stands.
    const CollectionCase services[] = {
        {"KNXnet/IP service type wins over the frame name", {{"frame.protocol", std::string("KNXnet/IP")},
            {"header.service_type", 0x0420}, {"frame.name", std::string("TunnellingRequest")}}, "Tunneling.req"},
        {"another protocol's tunnelling request keeps its name", {{"frame.protocol", std::string("knx")},
            {"frame.name", std::string("TunnellingRequest")}, {"message_code", 0x29}}, "TunnellingRequest"},
        {"message code", {{"frame.protocol", std::string("knx")}, {"frame.name", std::string("LPDU")},
            {"message_code", 0x2B}}, "L-Busmon.ind"},
        {"unknown message code", {{"message_code", 0x55}}, "Unknown"},
        {"frame name alone", {{"frame.name", std::string("Comment")}}, "Comment"},
        {"nothing", {}, ""},
    };
    for (const CollectionCase& c : services) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ti::serviceText(collectionOf(c.values)).toStdString(), c.expected);
    }
    // Priorities 0 to 3 have names, and values out of that range, negative included, give an empty
    // text.
    const std::pair<int, const char*> priorities[] = {{0, "sys"}, {1, "hi"}, {2, "al"}, {3, "lo"}, {5, ""}, {-1, ""}};
    for (const auto& [priority, text] : priorities)
        EXPECT_EQ(ti::priorityText(collectionOf({{"control_field_1.priority", priority}})).toStdString(), text);
    EXPECT_EQ(ti::priorityText(collectionOf({})).toStdString(), "");

    // Values of different integer types all print in decimal, and protocolText returns
    // frame.protocol unchanged.
    const auto counts = collectionOf({{"control_field_2.hop_count", static_cast<unsigned char>(7)},
        {"start_item", static_cast<unsigned short>(300)}, {"number_of_items", 12}, {"frame.protocol", std::string("kivo")}});
    EXPECT_EQ(ti::hopCountText(counts).toStdString(), "7");
    EXPECT_EQ(ti::startItemText(counts).toStdString(), "300");
    EXPECT_EQ(ti::numberOfItemsText(counts).toStdString(), "12");
    EXPECT_EQ(ti::protocolText(counts).toStdString(), "kivo");
}

// The columns do not catch conversion failures: the model's fill step logs them per row.
TEST(LinkLayerColumns, UnreadableValuesRaisePocoExceptions)
{
    // Unlike a message code given as text, which only gives an empty control, a priority given as
    // text fails its conversion and throws.
    EXPECT_THROW(ti::priorityText(collectionOf({{"control_field_1.priority", std::string("high")}})), Poco::Exception);
    EXPECT_THROW(ti::sourceAddressText(collectionOf({{"source", -1}}), false), Poco::Exception);
    // A KNXnet/IP collection without frame.name raises NotFoundException. This is the one
    // exception that the random-bytes test below allows.
    EXPECT_THROW(ti::sourceAddressText(collectionOf({{"frame.protocol", std::string("KNXnet/IP")}}), false),
                 Poco::NotFoundException);
    // 0x10000 does not fit the service type, so the conversion throws.
    EXPECT_THROW(ti::serviceText(collectionOf({{"frame.protocol", std::string("KNXnet/IP")},
                                               {"header.service_type", 0x10000}})),
                 Poco::Exception);
}

// Whatever bytes a port delivers, the description leaves the interpreter nothing it cannot read,
// except a KNXnet/IP datagram too broken to get a frame name, which the local-frame tests need.
TEST(LinkLayerColumns, AnyBytesGiveTextsOrTheMissingFrameName)
{
    // Fixed seeds make the random damage the same on every run, so a failure can be repeated.
    std::mt19937 random(7);
    busmon::PacketMix mix(11);
    auto byte = [&] { return static_cast<unsigned char>(random() & 0xFF); };
    for (int i = 0; i < 250; ++i) {
        busmon::PacketMix::Sample input = mix.nextBytes();
        // Samples of protocol "tag" go to the knx describer, since only the two describers are
        // used here.
        if (input.protocol == "tag")
            input.protocol = "knx";
        // Every second packet gets one byte overwritten with a random value.
        if (!input.bytes.empty() && i % 2 == 0)
            input.bytes[random() % input.bytes.size()] = byte();
        // Every fifth packet is cut to a random length from 0 up to its full size.
        if (i % 5 == 0)
            input.bytes.resize(random() % (input.bytes.size() + 1));
        const auto properties =
            input.protocol == "knx" ? describeKnx(input.bytes) : describeKnxNetIp(input.bytes);
        try {
            // Every third packet is read as sent, so the direction-dependent address code runs
            // too.
            interpret(properties, i % 3 == 0);
        } catch (const Poco::NotFoundException& missing) {
            // Only a missing frame.name is allowed. Another NotFoundException fails this check,
            // and any other exception escapes the try and fails the test.
            EXPECT_EQ(missing.message(), "frame.name") << properties.toString();
        }
    }
}

}  // namespace
