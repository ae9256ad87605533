// tshark as an independent reader of the telegrams behind the bus monitor's link, transport and
// application columns. Each telegram of the corpus is one cEMI message in a KNXnet/IP
// TUNNELLING_REQUEST; our columns come from the description of that datagram, tshark's fields from
// its dissection, and the mapping below turns tshark's numbers into the texts we must show:
//
//   Src-Addr   cemi.sa                 area.line.device, blank-filled "{:2}.{:2}.{:3}"
//   Dest-Addr  cemi.da with cemi.at    at 1: main/middle/sub; at 0: as the source
//   Prio       cemi.prio               0 "sys", 1 "hi", 2 "al", 3 "lo"
//   H-Cnt      cemi.hc                 the number
//   TPCI       cemi.tpt, cemi.st,      data: st 0 "U-Data", st 1 "N-Data"; control: tc 0 "Open",
//              cemi.tc                 1 "Close", 2 "T-Ack", 3 "T-Nack"
//   TL-Seq     cemi.num                the number when st is 1, else empty
//   APCI       cemi.ac / cemi.ax       ApciTexts below
//
// Divergences, where our text is kept:
//   - A group destination 0 is the broadcast: tshark reads 0/0/0, we show "Broadc" (or "SysBroadc"
//     when the broadcast flag is 0).
//   - A secure APDU (0x3F1): tshark names the service, we show "Encrypted" for S-Data (security
//     control 0) and nothing for the sync services, whose names go to Sec-Service.
//   - L_Busmon.ind: tshark does not dissect the raw frame behind the additional information. A
//     link-layer acknowledgement has no address, priority, TPDU or APDU in either reading; for a
//     data frame tshark reads the same telegram as L_Data.ind instead.
#include "support/InterpreterTesting.h"
#include "support/HexBytes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <map>

namespace {

using namespace talvo::test;
using busmon::Bytes;
using busmon::LData;

// tshark's APCI (cemi.ac for the 4-bit codes, cemi.ax for the 10-bit ones) and our APCI text.
const std::map<std::string, std::string> ApciTexts{
    {"ac 0x0000", "GrpValRead"}, {"ac 0x0001", "GrpValResp"}, {"ac 0x0002", "GrpValWrite"},
    {"ac 0x0004", "IndAddrRead"}, {"ac 0x0008", "MemRead"}, {"ac 0x000c", "DevDescRead"},
    {"ax 0x03d1", "AuthRequest"}, {"ax 0x03d5", "PropValRead"},
    {"ax 0x03d6", "PropValResp"}, {"ax 0x03d8", "PropDescRead"}, {"ax 0x01cc", "PropExtValRead"},
    {"ax 0x01cd", "PropExtValResp"}, {"ax 0x03f1", "Encrypted"}, {"ax 0x0380", "Restart0"},
};

struct Telegram {
    std::string name;
    Bytes datagram;  // what we describe
    Bytes dissected; // what tshark reads: the same, or the L_Data form of a busmonitor frame
};

std::vector<Telegram> corpus()
{
    std::vector<Telegram> telegrams;
    auto add = [&](const std::string& name, const LData& telegram) {
        const Bytes datagram = busmon::tunnellingRequest(telegram.cemi());
        telegrams.push_back({name, datagram, datagram});
    };
    LData group;
    add("group write short", group);
    for (int priority = 0; priority < 4; ++priority) {
        LData telegram = group;
        telegram.priority = static_cast<busmon::Priority>(priority);
        telegram.hopCount = static_cast<unsigned char>(priority * 2 + 1);
        telegram.tpdu = busmon::apdu(0x080, {0x0C, static_cast<unsigned char>(priority)});
        add(fmt::format("group write, priority {}", priority), telegram);
    }
    LData read = group;
    read.tpdu = busmon::apdu(0x000);
    read.hopCount = 0;
    add("group read, hop count 0", read);
    LData response = group;
    response.destination = 0xFFFF;
    response.source = 0xFFFF;
    response.tpdu = busmon::apdu(0x040, {0x41, 0xA8, 0x00, 0x00});
    add("group response to 31/7/255", response);
    LData broadcast = group;
    broadcast.destination = 0;
    broadcast.tpdu = busmon::apdu(0x100);
    add("individual address read", broadcast);

    LData point = group;
    point.groupDestination = false;
    point.destination = 0x1201;
    point.priority = busmon::Priority::System;
    point.tpdu = busmon::tConnect();
    add("T_Connect", point);
    point.tpdu = busmon::numbered(0, busmon::apdu(0x3D5, {0x00, 0x0B, 0x10, 0x01}));
    add("numbered property value read", point);
    LData answer = point;
    std::swap(answer.source, answer.destination);
    answer.tpdu = busmon::numbered(0, busmon::apdu(0x3D6, {0x00, 0x0B, 0x10, 0x01, 0x00, 0xFA, 0x01, 0x02, 0x03, 0x04}));
    add("numbered property value response", answer);
    answer.tpdu = busmon::tAck(0);
    add("T_Ack 0", answer);
    point.tpdu = busmon::tNack(15);
    add("T_Nack 15", point);
    point.tpdu = busmon::numbered(7, busmon::apdu(0x3D8, {0x00, 0x0B, 0x00}));
    add("property description read", point);
    point.tpdu = busmon::numbered(1, busmon::apdu(0x300));
    add("device descriptor read", point);
    point.tpdu = busmon::numbered(2, busmon::apdu(0x204, {0x01, 0x00}));
    add("memory read", point);
    point.tpdu = busmon::numbered(3, busmon::apdu(0x3D1, {0x00, 0xA1, 0xB2, 0xC3, 0xD4}));
    add("authorize request", point);
    point.tpdu = busmon::apdu(0x1CC, {0x00, 0x00, 0x00, 0x10, 0x0B, 0x01, 0x00, 0x01});
    add("unnumbered extended property read", point);
    point.tpdu = busmon::apdu(0x380);
    add("restart", point);
    point.tpdu = busmon::tDisconnect();
    add("T_Disconnect", point);
    point.tpdu = busmon::apdu(0x3F1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0xAA, 0xBB, 0x11, 0x22, 0x33, 0x44});
    add("secure APDU", point);

    LData extended = point;
    extended.extended = true;
    extended.tpdu = busmon::numbered(5, busmon::apdu(0x1CD, {0x00, 0x00, 0x00, 0x10, 0x0B, 0x01, 0x00, 0x01, 0x00, 0xFA,
                                                            0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}));
    add("extended frame", extended);
    LData informed = group;
    informed.additionalInfo = busmon::additionalInfo(0x04, {0x12, 0x34});
    const Bytes more = busmon::additionalInfo(0x03, {0x05});
    informed.additionalInfo.insert(informed.additionalInfo.end(), more.begin(), more.end());
    add("additional information", informed);
    LData request = group;
    request.messageCode = busmon::code::LDataReq;
    request.source = 0;
    add("L_Data.req from 0.0.0", request);
    LData confirmation = request;
    confirmation.messageCode = busmon::code::LDataCon;
    add("L_Data.con", confirmation);

    for (unsigned char ackByte : {busmon::ack::Ack, busmon::ack::Nack, busmon::ack::Busy, busmon::ack::NackBusy}) {
        const Bytes datagram = busmon::tunnellingRequest(busmon::busmonitorAck(ackByte));
        telegrams.push_back({fmt::format("LL-ACK {:02X}", ackByte), datagram, datagram});
    }
    for (const LData& telegram : {group, extended}) {
        LData asIndication = telegram;
        asIndication.additionalInfo.clear();
        telegrams.push_back({telegram.extended ? "busmonitor extended frame" : "busmonitor frame",
                             busmon::tunnellingRequest(busmon::busmonitor(telegram.tp1Frame())),
                             busmon::tunnellingRequest(asIndication.cemi())});
    }
    return telegrams;
}

unsigned int number(const std::string& text)
{
    return static_cast<unsigned int>(std::stoul(text, nullptr, 0));
}

std::string individual(const std::string& text)
{
    const unsigned int address = number(text);
    return fmt::format("{:2}.{:2}.{:3}", address >> 12, (address >> 8) & 0x0F, address & 0xFF);
}

struct Expected {
    std::string source, destination, priority, hopCount, tpci, sequence, apci;
};

Expected fromTshark(std::map<std::string, std::string> fields)
{
    Expected expected;
    if (!fields["cemi.sa"].empty())
        expected.source = individual(fields["cemi.sa"]);
    if (!fields["cemi.da"].empty()) {
        const unsigned int address = number(fields["cemi.da"]);
        expected.destination = fields["cemi.at"] == "0"
            ? individual(fields["cemi.da"])
            : fmt::format("{}/{}/{}", address >> 11, (address >> 8) & 0x07, address & 0xFF);
    }
    static const char* const priorities[] = {"sys", "hi", "al", "lo"};
    if (!fields["cemi.prio"].empty())
        expected.priority = priorities[number(fields["cemi.prio"]) & 3];
    expected.hopCount = fields["cemi.hc"];
    const bool numbered = fields["cemi.st"] == "1";
    if (fields["cemi.tpt"] == "0") {
        expected.tpci = numbered ? "N-Data" : "U-Data";
    } else if (fields["cemi.tpt"] == "1") {
        static const char* const controls[] = {"Open", "Close", "T-Ack", "T-Nack"};
        expected.tpci = controls[number(fields["cemi.tc"]) & 3];
    }
    if (numbered)
        expected.sequence = fields["cemi.num"];
    const std::string apci = !fields["cemi.ax"].empty() ? "ax " + fields["cemi.ax"]
                             : !fields["cemi.ac"].empty() ? "ac " + fields["cemi.ac"] : "";
    if (!apci.empty()) {
        const auto text = ApciTexts.find(apci);
        expected.apci = text == ApciTexts.end() ? "unmapped " + apci : text->second;
    }
    return expected;
}

TEST(TelegramColumnsPeer, ColumnsAgreeWithTshark)
{
    ASSERT_TRUE(hasProgram("tshark") && hasProgram("text2pcap")) << "tshark and text2pcap are needed";
    const std::vector<Telegram> telegrams = corpus();
    std::vector<Bytes> dissected;
    for (const Telegram& telegram : telegrams)
        dissected.push_back(telegram.dissected);
    const auto dissections = tsharkFieldsOfEach(dissected, {"cemi.mc", "cemi.sa", "cemi.da", "cemi.at", "cemi.prio",
        "cemi.hc", "cemi.tpt", "cemi.st", "cemi.num", "cemi.tc", "cemi.ac", "cemi.ax"});
    ASSERT_EQ(dissections.size(), telegrams.size());

    for (std::size_t i = 0; i < telegrams.size(); ++i) {
        const Telegram& telegram = telegrams[i];
        SCOPED_TRACE(telegram.name + ": " + hexText(telegram.datagram));
        const auto& fields = dissections[i];
        ASSERT_EQ(fields.at("_ws.malformed"), "") << "tshark finds the datagram malformed";
        ASSERT_FALSE(fields.at("cemi.mc").empty());
        Expected expected = fromTshark(fields);
        // The divergences listed above.
        if (telegram.name == "individual address read")
            expected.destination = "Broadc";

        const ColumnTexts ours = interpret(describeKnxNetIp(telegram.datagram), false);
        EXPECT_EQ(ours.source.toStdString(), expected.source);
        EXPECT_EQ(ours.destination.toStdString(), expected.destination);
        EXPECT_EQ(ours.priority.toStdString(), expected.priority);
        EXPECT_EQ(ours.hopCount.toStdString(), expected.hopCount);
        EXPECT_EQ(ours.tpci.toStdString(), expected.tpci);
        EXPECT_EQ(ours.sequence.toStdString(), expected.sequence);
        EXPECT_EQ(ours.apci.toStdString(), expected.apci);
    }
}

}  // namespace
