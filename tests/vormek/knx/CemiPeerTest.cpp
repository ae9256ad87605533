// tshark as an independent decoder of our cEMI encodings: every cEMI telegram of the shared table
// is put into the KNXnet/IP service that carries it (L_Data in a TUNNELLING_REQUEST, M_Prop* in a
// DEVICE_CONFIGURATION_REQUEST), dissected, and the fields tshark finds are compared with those our
// decoder gives back. None may come out malformed.
#include "support/TelegramCases.h"
#include "support/TestEnvironment.h"

#include "knx/Apci.h"
#include "knx/Telegrams.h"
#include "knx/cemi/M_Prop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace vormek::knx;
using talvo::test::toHex;
using talvo::test::knx::Carrier;
using talvo::test::knx::TelegramCase;
using talvo::test::knx::telegramCases;
using Bytes = std::vector<unsigned char>;

namespace {

using AnyMProp = GenericTelegram<cemi::M_Prop, 0x00, 1, 0>;

// The KNXnet/IP frame around a cEMI telegram: header, then a connection header of channel 1,
// sequence 0.
Bytes wrap(const Bytes& cemi, unsigned short serviceType)
{
    // A six-byte KNXnet/IP header plus a four-byte connection header come before the cEMI; for
    // example, 11 cEMI bytes give a total of 21 = 0x0015.
    const auto total = static_cast<unsigned short>(6 + 4 + cemi.size());
    // Header length 0x06 and protocol version 0x10 come first, then the service type and total
    // length with the high byte first, then the connection header: its length 4, channel 1,
    // sequence 0 and a zero byte.
    Bytes frame{0x06, 0x10, static_cast<unsigned char>(serviceType >> 8), static_cast<unsigned char>(serviceType),
                static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total), 0x04, 0x01, 0x00, 0x00};
    frame.insert(frame.end(), cemi.begin(), cemi.end());
    return frame;
}

// A numeric field as tshark prints it (decimal or 0x-prefixed hex); empty when absent.
std::optional<unsigned long> number(const std::map<std::string, std::string>& fields, const std::string& name)
{
    const auto it = fields.find(name);
    if (it == fields.end() || it->second.empty())
        return std::nullopt;
    // Base 0 lets strtoul read both the decimal and the 0x-prefixed form; an absent field stays
    // nullopt, so it never compares equal to a decoded 0.
    return std::strtoul(it->second.c_str(), nullptr, 0);
}

class CemiPeer : public testing::TestWithParam<TelegramCase>
{
protected:
    void SetUp() override
    {
        // The test fails instead of being skipped, so a machine without the tools cannot pass
        // silently.
        if (!talvo::test::hasProgram("tshark") || !talvo::test::hasProgram("text2pcap"))
            GTEST_FAIL() << "tshark and text2pcap (package tshark) are needed as the independent decoder";
    }
};

// Only cases with a KNXnet/IP carrier can be wrapped and dissected; Carrier::None cases are left
// out.
std::vector<TelegramCase> cemiCases()
{
    std::vector<TelegramCase> cases;
    for (const TelegramCase& entry : telegramCases()) {
        if (entry.carrier != Carrier::None)
            cases.push_back(entry);
    }
    return cases;
}

// Test parameter names may hold only letters, digits and underscores, so every other character
// becomes '_'.
std::string caseName(const testing::TestParamInfo<TelegramCase>& info)
{
    std::string name;
    for (char c : info.param.name)
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name;
}

void compareLData(const Bytes& cemi)
{
    cemi::L_Data frame;
    // The decode has to consume the whole telegram, or the getters would describe fewer bytes than
    // tshark dissects.
    ASSERT_EQ(frame.decode(cemi), static_cast<int>(cemi.size()));
    const auto fields = talvo::test::tsharkFields(
        wrap(cemi, 0x0420), {"knxip.service", "cemi.mc", "cemi.ai.n", "cemi.ft", "cemi.rep", "cemi.bt", "cemi.prio",
                             "cemi.ack", "cemi.ce", "cemi.at", "cemi.hc", "cemi.sa", "cemi.da", "cemi.len", "cemi.tpt",
                             "cemi.st", "cemi.num", "cemi.tc", "cemi.ac", "cemi.ax", "cemi.ad", "cemi.ad.ml", "cemi.ad.type", "cemi.ox",
                             "cemi.pid", "cemi.n", "cemi.x", "cemi.data"});
    // tshark fills the malformed marker only when dissection fails, so it must stay empty.
    EXPECT_EQ(fields.at("_ws.malformed"), "");
    EXPECT_EQ(number(fields, "knxip.service"), 0x0420u);
    EXPECT_EQ(number(fields, "cemi.mc"), frame.getMessageCode());
    EXPECT_EQ(number(fields, "cemi.ai.n"), frame.getAdditionalInfoLength());
    EXPECT_EQ(number(fields, "cemi.ft"), frame.getFrameType());
    EXPECT_EQ(number(fields, "cemi.rep"), frame.getRepeat());
    EXPECT_EQ(number(fields, "cemi.bt"), frame.getBroadcast());
    EXPECT_EQ(number(fields, "cemi.prio"), frame.getPriority());
    EXPECT_EQ(number(fields, "cemi.ack"), frame.getAckRequest());
    EXPECT_EQ(number(fields, "cemi.ce"), frame.getConfirm());
    // The getter gives a bool and tshark a number, so the bool is turned into 1 or 0 first.
    EXPECT_EQ(number(fields, "cemi.at"), frame.getDestinationAddressType() ? 1u : 0u);
    EXPECT_EQ(number(fields, "cemi.hc"), frame.getHopCount());
    EXPECT_EQ(number(fields, "cemi.sa"), frame.getSourceAddress());
    EXPECT_EQ(number(fields, "cemi.da"), frame.getDestinationAddress());
    EXPECT_EQ(number(fields, "cemi.len"), frame.getLength());
    // tshark's TPDU type is 0 for a data TPDU and 1 for a control one, the reverse of isDataTpdu.
    EXPECT_EQ(number(fields, "cemi.tpt"), frame.isDataTpdu() ? 0u : 1u);
    EXPECT_EQ(number(fields, "cemi.st"), frame.isNumbered() ? 1u : 0u);
    // A sequence number exists only in numbered frames.
    if (frame.isNumbered()) {
        EXPECT_EQ(number(fields, "cemi.num"), frame.getSequenceNumber());
    }
    // A control TPDU carries no APCI, so the control code is the last field compared.
    if (!frame.isDataTpdu()) {
        EXPECT_EQ(number(fields, "cemi.tc"), frame.getControlCode());
        return;
    }
    // tshark names a 4-bit service by its code (APCI bits 9-6) and a 10-bit one by the whole APCI.
    const unsigned short apci = frame.getApci();
    // tshark fills only one of the two fields, so whichever is present is compared; for example
    // APCI 0x080 as a four-bit service is 0x080 >> 6 = 2.
    if (const auto full = number(fields, "cemi.ax"))
        EXPECT_EQ(*full, apci);
    else
        EXPECT_EQ(number(fields, "cemi.ac"), static_cast<unsigned long>(apci >> 6));

    const Bytes& payload = frame.getPayload();
    switch (apci) {
    // For these services tshark reads the low APCI bits as a length and the first two payload
    // bytes as a value with the high byte first; payload.at throws if they are missing.
    case 0x200:
    case 0x240:
    case 0x280:
        EXPECT_EQ(number(fields, "cemi.ad.ml"), frame.getApciData());
        EXPECT_EQ(number(fields, "cemi.x"), static_cast<unsigned long>((payload.at(0) << 8) | payload.at(1)));
        break;
    // The payload holds the object index byte, the property id byte, the count in the high nibble
    // of byte 2 and a twelve-bit start index, with data from byte 4 on; 0x10 0x01 gives count 1
    // and start 1.
    case 0x3D5:
    case 0x3D6:
    case 0x3D7:
        EXPECT_EQ(number(fields, "cemi.ox"), payload.at(0));
        EXPECT_EQ(number(fields, "cemi.pid"), payload.at(1));
        EXPECT_EQ(number(fields, "cemi.n"), static_cast<unsigned long>(payload.at(2) >> 4));
        EXPECT_EQ(number(fields, "cemi.x"), static_cast<unsigned long>(((payload.at(2) & 0x0F) << 8) | payload.at(3)));
        EXPECT_EQ(fields.at("cemi.data"), toHex(Bytes(payload.begin() + 4, payload.end())));
        break;
    // Only the bytes after the first payload byte count as data here.
    case 0x3D1:
        EXPECT_EQ(fields.at("cemi.data"), toHex(Bytes(payload.begin() + 1, payload.end())));
        break;
    // The low APCI bits give the descriptor type, and the whole payload is shown as data.
    case 0x300:
    case 0x340:
        EXPECT_EQ(number(fields, "cemi.ad.type"), frame.getApciData());
        EXPECT_EQ(fields.at("cemi.data"), toHex(payload));
        break;
    default:
        // Other services compare only their APCI data bits, and only when the frame has them.
        if (frame.hasApciData()) {
            EXPECT_EQ(number(fields, "cemi.ad"), frame.getApciData());
        }
        break;
    }
}

void compareMProp(const Bytes& cemi)
{
    AnyMProp telegram;
    // As with L_Data, the decode must consume every byte for the comparison to describe what
    // tshark sees.
    ASSERT_EQ(telegram.decode(cemi), static_cast<int>(cemi.size()));
    // 0x0310 is the DEVICE_CONFIGURATION_REQUEST service named in the file comment.
    const auto fields = talvo::test::tsharkFields(
        wrap(cemi, 0x0310), {"knxip.service", "cemi.mc", "cemi.ot", "cemi.oi", "cemi.pid", "cemi.n", "cemi.x", "cemi.data"});
    EXPECT_EQ(fields.at("_ws.malformed"), "");
    EXPECT_EQ(number(fields, "knxip.service"), 0x0310u);
    EXPECT_EQ(number(fields, "cemi.mc"), telegram.getMessageCode());
    EXPECT_EQ(number(fields, "cemi.ot"), telegram.getObjectType());
    EXPECT_EQ(number(fields, "cemi.oi"), telegram.getObjectInstance());
    EXPECT_EQ(number(fields, "cemi.pid"), telegram.getPropertyId());
    EXPECT_EQ(number(fields, "cemi.n"), telegram.getCount());
    EXPECT_EQ(number(fields, "cemi.x"), telegram.getStartIndex());
    EXPECT_EQ(fields.at("cemi.data"), toHex(telegram.getPayload()));
}

}  // namespace

TEST_P(CemiPeer, TsharkDecodesOurEncodingToTheSameFields)
{
    const Bytes cemi = GetParam().encode();
    // The encoding is first checked against the table's bytes, so tshark judges exactly the bytes
    // the table expects.
    ASSERT_EQ(cemi, GetParam().bytes);
    // Every other carrier left by cemiCases is taken to be an M_Prop telegram.
    if (GetParam().carrier == Carrier::TunnellingRequest)
        compareLData(cemi);
    else
        compareMProp(cemi);
}

INSTANTIATE_TEST_SUITE_P(Knx, CemiPeer, testing::ValuesIn(cemiCases()), caseName);
