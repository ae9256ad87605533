// The bus monitor's test packets are what interfaces deliver: every sample is described by the
// frame describers as the frame it was made to be, raw TP1 frames carry a valid check octet, and a
// packet mix is the same for the same seed.
#include "support/InterpreterTesting.h"

#include "connector/Packet.h"

#include <gtest/gtest.h>

namespace {

using namespace talvo::test;

TEST(BusmonPackets, SamplesDescribeAsTheFramesTheyWereMadeToBe)
{
    for (const busmon::NamedSample& sample : busmon::sampleCorpus()) {
        SCOPED_TRACE(sample.name);
        const auto properties = sample.protocol == "knx" ? describeKnx(sample.bytes) : describeKnxNetIp(sample.bytes);
        EXPECT_FALSE(properties.hasProperty("length_error"));
        if (sample.protocol == "KNXnet/IP") {
            EXPECT_TRUE(properties.hasProperty("header.service_type"));
            continue;
        }
        ASSERT_TRUE(properties.hasProperty("message_code"));
        const unsigned int code = properties.getProperty("message_code").convert<unsigned int>();
        const std::string frameName = properties.getProperty("frame.name", std::string()).convert<std::string>();
        const bool acknowledgement = properties.getProperty("frame_format", std::string()).convert<std::string>() == "l_ack";
        if (code == busmon::code::LBusmonInd) {
            EXPECT_EQ(frameName, "Busmonitor");
        } else if (code < 0xF0) {
            EXPECT_EQ(frameName, "LPDU");
        }
        // Every data frame, on the bus or from the interface, has its transport layer read.
        EXPECT_EQ(properties.hasProperty("tpdu.numbered"), code < 0xF0 && !acknowledgement);
    }
}

TEST(BusmonPackets, RawFramesAndMixes)
{
    busmon::LData telegram;
    for (bool extended : {false, true}) {
        telegram.extended = extended;
        unsigned char check = 0;
        for (unsigned char byte : telegram.tp1Frame())
            check ^= byte;
        EXPECT_EQ(check, 0xFF) << "odd parity over the frame and its check octet";
    }
    busmon::PacketMix first(3);
    busmon::PacketMix second(3);
    for (int i = 0; i < 50; ++i) {
        const busmon::PacketMix::Sample a = first.nextBytes();
        const busmon::PacketMix::Sample b = second.nextBytes();
        EXPECT_EQ(a.protocol, b.protocol);
        EXPECT_EQ(a.bytes, b.bytes);
    }
    const busmon::DirectedPacket delivered = first.next();
    EXPECT_NO_THROW(delivered.packet->getTimestamp());
    EXPECT_TRUE(delivered.direction == 0 || delivered.direction == 1);
}

}  // namespace
