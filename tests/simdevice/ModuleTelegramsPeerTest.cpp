// tshark as an independent decoder of what the simulated module puts on the bus: its transport
// control telegrams, numbered and unnumbered answers of each service family, the broadcast answer
// and an extended frame, carried in a TUNNELLING_REQUEST. None may come out malformed, and the
// fields tshark reads must be those the module meant.
#include "support/ModuleClient.h"

#include "support/HexBytes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace talvo::test;
using Bytes = std::vector<unsigned char>;
using Fields = std::map<std::string, std::string>;

namespace {

// Every field name an expected map uses must appear here, because the check looks each one up with
// at(), which throws on an absent key.
const std::vector<std::string> FieldNames{"cemi.mc", "cemi.sa", "cemi.da", "cemi.ft", "cemi.at", "cemi.tpt", "cemi.st",
    "cemi.num", "cemi.tc", "cemi.ac", "cemi.ax", "cemi.ox", "cemi.pid", "cemi.n", "cemi.x", "cemi.data", "cemi.level",
    "cemi.ad.ml", "cemi.pw", "cemi.pdt", "cemi.me", "cemi.ra", "cemi.wa", "cemi.ot", "cemi.oi", "cemi.px",
    "cemi.pdt.major", "cemi.pdt.minor"};

// A TUNNELLING_REQUEST of channel 1, sequence 0, around a cEMI telegram.
Bytes tunnelled(const Bytes& cemi)
{
    // Counts the 6-byte KNXnet/IP header, the 4-byte connection header and the cEMI. For example,
    // an 11-byte cEMI gives 21, written as bytes 0x00 0x15.
    const auto total = static_cast<unsigned short>(6 + 4 + cemi.size());
    // The total length is written high byte first. The byte after it (0x04) is the length of the
    // connection header; channel 1 and sequence 0 follow.
    Bytes frame{0x06, 0x10, 0x04, 0x20, static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total), 0x04,
        0x01, 0x00, 0x00};
    // The cEMI follows right after the connection header.
    frame.insert(frame.end(), cemi.begin(), cemi.end());
    // The finished datagram is what gets handed to tshark.
    return frame;
}

// Numbers compare by value (tshark prints some in hex, some in decimal), data by its hex text.
bool sameField(const std::string& tshark, const std::string& expected)
{
    // Identical text always matches, which is how hex data strings match.
    if (tshark == expected)
        return true;
    // An empty field matches only an empty expectation, which the first check has already handled.
    if (tshark.empty() || expected.empty())
        return false;
    // Receives where parsing stopped.
    char* end = nullptr;
    // Base 0 reads both "0x11ff" and "4607" as the same number. Hex data such as "07b0" starts
    // with 0, is read as octal and stops at 'b'.
    const unsigned long value = std::strtoul(tshark.c_str(), &end, 0);
    // Only text that parses to its end counts as a number, so data strings fall out here unless
    // identical.
    if (*end != '\0')
        return false;
    // The expected side is parsed without an end check.
    return value == std::strtoul(expected.c_str(), nullptr, 0);
}

// One telegram the module sent, with its name for failure traces and the fields tshark must
// report.
struct Produced
{
    // Appears in the failure trace.
    std::string name;
    // The encoded cEMI, before tunnelling.
    Bytes telegram;
    // Field name to expected value, compared with sameField.
    Fields expected;
};

// Runs the exchanges and keeps each telegram the module sent, with the fields it must have.
std::vector<Produced> produce()
{
    // One module set up for every exchange below.
    SimulatedModule module(ModuleAddress);
    // The same read-only serial number as in the services tests.
    module.setProperty(0, 11, {0x00, 0xC5, 0x01, 0x02, 0x03, 0x04}, 6, false);
    // Read level 15, write level 0.
    module.setPropertyDescription(0, 11, 0x11, 1, 15, 0);
    // The memory read below returns these two bytes.
    module.setMemory(0x4000, {0x01, 0x02});
    // The authorize below uses this level-2 key.
    module.setKey(2, 0xAABBCCDD);
    // One extended property with two bytes.
    module.setExtProperty(0x00A1, 1, 0x123, {0x01, 0x02}, 2);
    // Type, maximum elements and read/write levels for the extended description.
    module.setExtPropertyDescription(0x00A1, 1, 0x123, 0x11, 4, 15, 2);
    // Major 7 and minor 1 in the extended description.
    module.setExtPropertyDpt(0x00A1, 1, 0x123, 7, 1);
    // Always returns 00 0F, whatever the request.
    module.setFunctionProperty(3, 0x40, [](bool, const Bytes&) { return Bytes{0x00, 0x0F}; });
    // Filled with 0x5A; the answer must carry it as hex text.
    Bytes block(40, 0x5A);
    // Stored at 0x1000 for the extended-frame read.
    module.setMemory(0x1000, block);
    // One client for every exchange.
    ModuleClient client(module);

    // Each exchange adds one entry.
    std::vector<Produced> produced;
    // Adds the message code and source every module telegram must carry. emplace leaves alone a
    // key the caller already set.
    const auto keep = [&](const std::string& name, const CemiLData& telegram, Fields expected) {
        // The message code every kept telegram shares.
        expected.emplace("cemi.mc", "0x29");
        // Source 0x1105 for every telegram the module sends.
        expected.emplace("cemi.sa", "0x1105");
        // The telegram is stored encoded, ready for tunnelling.
        produced.push_back({name, telegram.encode(), std::move(expected)});
    };
    // Expects exactly one telegram. On none it returns a default telegram, so the failure is
    // reported and the run continues instead of reading past the end.
    const auto only = [](const std::vector<CemiLData>& sent) {
        // Exactly one telegram is expected.
        EXPECT_EQ(sent.size(), 1u);
        // A default telegram when nothing came back.
        return sent.empty() ? CemiLData{} : sent.front();
    };

    // The numbered exchange below needs the connection.
    client.connect();
    // A numbered request draws first the module's T_ACK and then its numbered answer.
    std::vector<CemiLData> sent = client.send(tpdu::connected(0, hexBytes("0300")));
    // Exactly two telegrams are expected.
    EXPECT_EQ(sent.size(), 2u);
    // Guards the indexing so a wrong count doesn't read past the vector.
    if (sent.size() == 2) {
        // The T_ACK goes to the client at 0x11ff.
        keep("T_ACK", sent[0],
            {{"cemi.da", "0x11ff"}, {"cemi.tpt", "1"}, {"cemi.st", "1"}, {"cemi.num", "0"}, {"cemi.tc", "2"}});
        // The numbered answer carries 07b0.
        keep("numbered A_DeviceDescriptor_Response", sent[1],
            {{"cemi.tpt", "0"}, {"cemi.st", "1"}, {"cemi.num", "0"}, {"cemi.ac", "13"}, {"cemi.data", "07b0"}});
    }
    // A disconnect from another address draws a T_Disconnect back to that sender (0x1201), sent
    // unnumbered.
    keep("T_Disconnect", only(client.send(hexBytes("4300"), OtherAddress)),
        {{"cemi.da", "0x1201"}, {"cemi.tpt", "1"}, {"cemi.st", "0"}, {"cemi.tc", "1"}});
    // The property value answer carries the six-byte serial.
    keep("A_PropertyValue_Response", only(client.send(hexBytes("03D5 000B 1001"))),
        {{"cemi.st", "0"}, {"cemi.ax", "0x03d6"}, {"cemi.ox", "0"}, {"cemi.pid", "11"}, {"cemi.n", "1"},
            {"cemi.x", "1"}, {"cemi.data", "00c501020304"}});
    // The description answer carries the type, levels and maximum set above.
    keep("A_PropertyDescription_Response", only(client.send(hexBytes("03D8 000B 00"))),
        {{"cemi.ax", "0x03d9"}, {"cemi.ox", "0"}, {"cemi.pid", "11"}, {"cemi.px", "0"}, {"cemi.pw", "0"},
            {"cemi.pdt", "0x11"}, {"cemi.me", "1"}, {"cemi.ra", "15"}, {"cemi.wa", "0"}});
    // The length in ad.ml follows the count asked for: two bytes.
    keep("A_Memory_Response", only(client.send(hexBytes("0202 4000"))),
        {{"cemi.ac", "9"}, {"cemi.ad.ml", "2"}, {"cemi.x", "0x4000"}, {"cemi.data", "0102"}});
    // The answer reports level 2.
    keep("A_Authorize_Response", only(client.send(hexBytes("03D1 00 AABBCCDD"))),
        {{"cemi.ax", "0x03d2"}, {"cemi.level", "2"}});
    // The key write answer reports 255.
    keep("A_Key_Response", only(client.send(hexBytes("03D3 02 01020304"))),
        {{"cemi.ax", "0x03d4"}, {"cemi.level", "255"}});
    // The extended value answer carries 0102.
    keep("A_PropertyExtValue_Response", only(client.send(hexBytes("01CC 00A1 0011 23 01 0001"))),
        {{"cemi.ax", "0x01cd"}, {"cemi.ot", "0x00a1"}, {"cemi.oi", "1"}, {"cemi.pid", "0x123"}, {"cemi.n", "1"},
            {"cemi.x", "1"}, {"cemi.data", "0102"}});
    // The extended description answer reports pdt.major 7, pdt.minor 1 and write level 2.
    keep("A_PropertyExtDescription_Response", only(client.send(hexBytes("01D2 00A1 0011 23 00 00"))),
        {{"cemi.ax", "0x01d3"}, {"cemi.ot", "0x00a1"}, {"cemi.oi", "1"}, {"cemi.pid", "0x123"}, {"cemi.px", "0"},
            {"cemi.pdt.major", "7"}, {"cemi.pdt.minor", "1"}, {"cemi.pw", "1"}, {"cemi.pdt", "0x11"}, {"cemi.me", "4"},
            {"cemi.ra", "15"}, {"cemi.wa", "2"}});
    // The state answer carries the fixed 000f.
    keep("A_FunctionPropertyStateResponse", only(client.send(hexBytes("02C8 0340"))),
        {{"cemi.ax", "0x02c9"}, {"cemi.ox", "3"}, {"cemi.pid", "0x40"}, {"cemi.data", "000f"}});
    // 40 bytes force the extended frame, which tshark must report as ft 0 with all of the block as
    // data.
    keep("extended A_Memory_Response", only(client.send(hexBytes("0228 1000"))),
        {{"cemi.ft", "0"}, {"cemi.ac", "9"}, {"cemi.ad.ml", "40"}, {"cemi.x", "0x1000"}, {"cemi.data", toHex(block)}});
    // Without programming mode the broadcast address read gets no answer.
    module.setProgrammingMode(true);
    // The broadcast answer goes to 0x0000 with the group flag set.
    keep("A_IndividualAddress_Response",
        only(client.sendTelegram(
            CemiLData::make(CemiLData::Request, ClientAddress, 0, true, hexBytes("0100")).encode())),
        {{"cemi.da", "0x0000"}, {"cemi.at", "1"}, {"cemi.ac", "5"}});
    // One entry for each telegram kept above.
    return produced;
}

// Cross-checks every produced telegram against tshark's dissection.
TEST(ModuleTelegramsPeer, TsharkReadsWhatTheModuleMeant)
{
    // Missing tools fail the test instead of skipping it.
    if (!hasProgram("tshark") || !hasProgram("text2pcap"))
        GTEST_FAIL() << "tshark and text2pcap (package tshark) are needed as the independent decoder";
    // All telegrams are produced before tshark runs once.
    const std::vector<Produced> produced = produce();
    // One datagram for each telegram.
    std::vector<Bytes> datagrams;
    // Each cEMI is wrapped before decoding.
    for (const Produced& telegram : produced)
        datagrams.push_back(tunnelled(telegram.telegram));
    // One field map comes back for each datagram, in order.
    const std::vector<Fields> dissected = tsharkFieldsOfEach(datagrams, FieldNames);
    // Asserted so the indexing below stays within both vectors.
    ASSERT_EQ(dissected.size(), produced.size());
    // Telegrams and dissections are paired by index.
    for (std::size_t i = 0; i < produced.size(); ++i) {
        // tshark's fields for this telegram.
        const Fields& fields = dissected[i];
        // Names the telegram and shows its bytes in every failure below.
        SCOPED_TRACE(produced[i].name + ": " + hexText(produced[i].telegram));
        // An empty _ws.malformed means tshark flagged nothing.
        EXPECT_TRUE(fields.at("_ws.malformed").empty());
        // Checks only the fields listed for this telegram.
        for (const auto& [name, value] : produced[i].expected)
            EXPECT_TRUE(sameField(fields.at(name), value)) << name << " is " << fields.at(name) << ", not " << value;
    }
}

}  // namespace
