// tshark as an independent decoder of cEMI L_Data telegrams: each telegram goes out in a KNXnet/IP
// tunnelling request, and the control fields, addresses, hop count, TPCI, APCI and the extended
// property fields that tshark reads must equal what the LPDU and the frames of its APDU describe.
#include "frame/knx/ApciLookup.h"
#include "frame/knx/LPDU.h"
#include "support/KnxFrameTestHelpers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>

using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using talvo::test::tsharkFields;
using vormek::utility::PropertyCollection;

namespace {

Bytes tunnellingRequest(const Bytes& cemi) {
    const std::size_t length = 10 + cemi.size();
    Bytes datagram{0x06, 0x10, 0x04, 0x20, static_cast<unsigned char>(length >> 8),
                   static_cast<unsigned char>(length & 0xFF), 0x04, 0x01, 0x00, 0x00};
    datagram.insert(datagram.end(), cemi.begin(), cemi.end());
    return datagram;
}

unsigned long number(const std::string& text) {
    return std::stoul(text, nullptr, 0);
}

// Our description key and tshark's field for each number both decoders read from every telegram.
const std::map<std::string, std::string> LinkFields{
    {"message_code", "cemi.mc"},
    {"additional_info_length", "cemi.ai.n"},
    {"source", "cemi.sa"},
    {"destination", "cemi.da"},
    {"control_field_1.frame_type_flag", "cemi.ft"},
    {"control_field_1.repeat_flag", "cemi.rep"},
    {"control_field_1.system_broadcast_flag", "cemi.bt"},
    {"control_field_1.priority", "cemi.prio"},
    {"control_field_1.acknowledge_request_flag", "cemi.ack"},
    {"control_field_1.confirm_flag", "cemi.ce"},
    {"control_field_2.destination_address_type", "cemi.at"},
    {"control_field_2.hop_count", "cemi.hc"},
    {"control_field_2.extended_frame_format", "cemi.eff"},
    {"npdu.length", "cemi.len"},
    {"tpdu.data_control_flag", "cemi.tpt"},
    {"tpdu.numbered", "cemi.st"},
};

// The same for the fields of the extended property APDUs, where the APDU has them.
const std::map<std::string, std::string> ApduFields{
    {"apdu.interface_object_type", "cemi.ot"},
    {"apdu.object_instance", "cemi.oi"},
    {"apdu.property_id", "cemi.pid"},
    {"apdu.nr_of_elem", "cemi.n"},
    {"apdu.start_index", "cemi.x"},
    {"apdu.description_type", "cemi.dt"},
    {"apdu.property_index", "cemi.px"},
    {"apdu.main_dpt", "cemi.pdt.major"},
    {"apdu.sub_dpt", "cemi.pdt.minor"},
    {"apdu.write_enabled", "cemi.pw"},
    {"apdu.pdt", "cemi.pdt"},
    {"apdu.max_nr_of_elem", "cemi.me"},
    {"apdu.read_level_access", "cemi.ra"},
    {"apdu.write_level_access", "cemi.wa"},
};

unsigned long ourNumber(const PropertyCollection& properties, const std::string& key) {
    return properties.getProperty(key).convert<unsigned long>();
}

void compareWithTshark(const std::string& telegramHex) {
    SCOPED_TRACE(telegramHex);
    const Bytes cemi = hex(telegramHex);
    const LPDU lpdu(cemi.data(), cemi.size(), true);
    ASSERT_TRUE(lpdu.isValid());
    PropertyCollection ours;
    lpdu.toProperties(ours);

    std::vector<std::string> fields{"cemi.ac", "cemi.ax", "cemi.num", "cemi.data"};
    for (const auto& entry : LinkFields)
        fields.push_back(entry.second);
    for (const auto& entry : ApduFields)
        fields.push_back(entry.second);
    const auto theirs = tsharkFields(tunnellingRequest(cemi), fields);
    ASSERT_EQ(theirs.at("_ws.malformed"), "") << "tshark finds the telegram malformed";

    for (const auto& [key, field] : LinkFields) {
        ASSERT_FALSE(theirs.at(field).empty()) << field;
        EXPECT_EQ(ourNumber(ours, key), number(theirs.at(field))) << key;
    }
    if (ourNumber(ours, "tpdu.numbered") == 1)
        EXPECT_EQ(ourNumber(ours, "tpdu.seq_no"), number(theirs.at("cemi.num")));

    // tshark names the 4-bit services in one field and the 10-bit ones in another.
    const std::string theirApci = theirs.at("cemi.ac").empty() ? theirs.at("cemi.ax") : theirs.at("cemi.ac");
    EXPECT_EQ(getApci(lpdu), number(theirApci));
    if (ours.hasProperty("apdu.apci"))
        EXPECT_EQ(ourNumber(ours, "apdu.apci"), number(theirApci));

    for (const auto& [key, field] : ApduFields) {
        EXPECT_EQ(ours.hasProperty(key), !theirs.at(field).empty()) << key;
        if (ours.hasProperty(key) && !theirs.at(field).empty())
            EXPECT_EQ(ourNumber(ours, key), number(theirs.at(field))) << key;
    }

    // tshark shows everything after the extended property header as data: for the state response
    // that is our return code followed by our data. (A short group value's data is a number.)
    if (ours.hasProperty("apdu.data") && ours.getProperty("apdu.data").type() == typeid(Bytes)) {
        Bytes data;
        if (ours.hasProperty("apdu.return_code"))
            data.push_back(valueOf<unsigned char>(ours, "apdu.return_code"));
        const Bytes rest = valueOf<Bytes>(ours, "apdu.data");
        data.insert(data.end(), rest.begin(), rest.end());
        EXPECT_EQ(talvo::test::toHex(data), theirs.at("cemi.data"));
    }
}

}  // namespace

class LpduPeer : public ::testing::TestWithParam<const char*> {};

TEST_P(LpduPeer, TsharkReadsTheSameTelegram) {
    ASSERT_TRUE(talvo::test::hasProgram("tshark") && talvo::test::hasProgram("text2pcap"))
        << "tshark and text2pcap (package tshark) are the independent decoder of this test";
    compareWithTshark(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Telegrams, LpduPeer, ::testing::Values(
    // L_Data.ind, group write 1/2/1 from 1.1.1, low priority
    "29 00 BC E0 11 01 0A 01 01 00 81",
    // L_Data.req, system broadcast, system priority, acknowledge requested, hop count 5:
    // extended property value read of the serial number
    "11 00 82 50 00 01 11 05 09 01 CC 00 00 00 10 0B 01 00 01",
    // L_Data.con with the confirm flag: numbered function property command (sequence 1)
    "2E 00 B1 60 00 01 11 05 08 45 D4 C3 88 00 10 35 01 02",
    // function property state response with return code and data
    "29 00 B0 60 11 05 00 01 0A 01 D6 C3 88 00 10 35 00 01 02 03",
    // property description read by index, urgent priority
    "11 00 B8 60 00 01 11 05 08 01 D2 00 11 00 10 00 00 07",
    // property description response, hop count 5
    "2E 00 B4 50 11 05 00 01 10 01 D3 00 11 00 10 01 00 00 00 01 00 01 92 00 01 32",
    // property value response with two data bytes
    "29 00 B0 60 11 05 00 01 0B 01 CD 00 00 00 10 C9 01 00 01 08 00",
    // additional information (relative and extended relative timestamp) before the telegram
    "29 0A 04 02 00 2A 06 04 00 01 00 00 BC E0 11 01 00 05 09 01 CC 00 0B 00 14 19 01 00 01"));
