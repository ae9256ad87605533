/*
 * Drives the local device manager over a scripted EMI1 interface whose settings live at fixed
 * memory addresses. The fixture gives the device mask 0x0012 and fills the addresses the reads
 * target; each test then calls the manager and checks returned values, the journal of hex
 * requests, thrown exceptions and captured log lines. A write is a memory write followed by a
 * read-back of the same bytes, so the device's ignore-writes and tamper hooks make writes fail.
 * What has no memory address in EMI1 is refused before anything is sent.
 */
#include "LdmTestSupport.h"

#include "support/PortProbes.h"

#include "access/core/Exception.h"

#include <atomic>
#include <chrono>

namespace talvo::test::ldm {
namespace {

using namespace vormek::access;

constexpr unsigned int Emi1 = 1;

class Emi1Test : public testing::Test
{
protected:
    Emi1Test()
    {
        // 0x0060 holds 12, read as layer 1; 0x0102 gives domain address 0x0001, 0x0104
        // manufacturer 0xC5 and 0x0117 individual address 0x1105.
        device().setMaskVersion(0x0012);
        device().setMemory(0x0060, hexBytes("12"));
        device().setMemory(0x0102, hexBytes("00 01"));
        device().setMemory(0x0104, hexBytes("C5"));
        device().setMemory(0x0117, hexBytes("11 05"));
    }

    LocalDeviceManager& manager() { return setup.manager(); }
    ScriptedInterface& device() { return setup.interface; }

    ScriptedSetup setup{Emi1};
};

TEST_F(Emi1Test, ReadsTheInterfaceMemory)
{
    EXPECT_EQ(manager().readMaskVersion(), 0x0012u);
    EXPECT_EQ(setup.requests(), std::vector<std::string>{"4C 02 00 4E"});
    EXPECT_EQ(manager().readIndividualAddress(), 0x1105u);
    EXPECT_EQ(manager().readPlDomainAddress(), 0x0001u);
    EXPECT_EQ(manager().readManufacturerId(), 0x00C5);
    EXPECT_EQ(manager().readLayer(), 1u);
    EXPECT_EQ(manager().readMaxApduLength(), 15);
    // Five reads send five requests; the max APDU length of 15 needs none.
    EXPECT_EQ(setup.requests().size(), 5u);
}

TEST_F(Emi1Test, WritesGoToMemoryAndAreReadBack)
{
    manager().writeIndividualAddress(0x1203);
    // Each write is followed by a read of the same two bytes at 0x0117.
    EXPECT_EQ(setup.requests(), (std::vector<std::string>{"46 02 01 17 12 03", "4C 02 01 17"}));
    manager().writeErrorFlags(0xFF);
    manager().writeAddressTableLength(0);
    manager().writeManufacturerId(0x0042);
    EXPECT_EQ(device().getMemory(0x010D, 1), hexBytes("FF"));
    EXPECT_EQ(device().getMemory(0x0104, 1), hexBytes("42"));

    device().clearJournal();
    // 0x0100 needs two bytes, so the write is refused before any request goes out.
    const auto tooLarge = thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeManufacturerId(0x0100); });
    EXPECT_EQ(tooLarge.message(), "System 1 supports only one byte manufacturer id");
    EXPECT_TRUE(setup.requests().empty());

    // The device now keeps its old values, so the read-back differs and each write reports which
    // value was not written.
    device().setIgnoreWrites(true);
    EXPECT_EQ(thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writePlDomainAddress(0x0002); }).message(),
              "Domain address was not written");
    EXPECT_EQ(thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeAddressTableLength(3); }).message(),
              "Address table length was not written");
}

TEST_F(Emi1Test, LayerWriteIsTriedTwice)
{
    LogCapture log("knx.access.LocalDeviceManagementEmi1");
    // Busmonitor is written as 90 to 0x0060 and reported as layer 2.
    EXPECT_EQ(manager().writeLayer(LayerBusmonitor), 2u);
    EXPECT_EQ(setup.requests(), (std::vector<std::string>{"46 01 00 60 90", "4C 01 00 60"}));

    // The first read-back shows the old byte, the second attempt passes.
    auto reads = std::make_shared<std::atomic<int>>(0);
    // The count sits behind a shared pointer so every copy of the tamper sees the same reads; only
    // the first read-back of 0x0060 is changed, to the 90 left by the busmonitor write.
    device().setTamper([reads](const Bytes& request, std::vector<Answer>& answers) {
        if (request == hexBytes("4C 01 00 60") && (*reads)++ == 0)
            answers = {{hexBytes("4B 01 00 60 90")}};
    });
    EXPECT_EQ(manager().writeLayer(LayerLink), 1u);
    // One failed attempt logs one writeLayer line and one retry, and the second attempt returns
    // layer 1.
    EXPECT_EQ(log.count("writeLayer, "), 1);
    EXPECT_EQ(log.count("Retry writeLayer"), 1);
    EXPECT_EQ(log.count("MaxLinkLayerRetries reached"), 0);

    // Both attempts fail: the second failure reaches the caller.
    device().setTamper({});
    device().setIgnoreWrites(true);
    EXPECT_EQ(thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeLayer(LayerTransport); }).message(),
              "Layer was not written");
    // Two more failed attempts add two writeLayer lines but only one retry, and the limit is
    // logged once: a layer write gets two attempts in all.
    EXPECT_EQ(log.count("writeLayer, "), 3);
    EXPECT_EQ(log.count("Retry writeLayer"), 2);
    EXPECT_EQ(log.count("MaxLinkLayerRetries reached"), 1);

    device().clearJournal();
    // The raw layer is refused before anything is sent, and a layer byte of 00 cannot be read as
    // any layer.
    EXPECT_THROW(manager().writeLayer(LayerRaw), UnsupportedLayerException);
    EXPECT_TRUE(setup.requests().empty());
    device().setMemory(0x0060, hexBytes("00"));
    EXPECT_THROW(manager().readLayer(), UnsupportedLayerException);
}

TEST_F(Emi1Test, AnswersMustNameTheAddressAndLength)
{
    // The answer names 0x0116 instead of 0x0117 and fails with code 0x1016 and an empty text; the
    // next answer names the right address but one byte instead of two.
    device().setTamper(replaceAnswers(hexBytes("4C 02 01 17"), {{hexBytes("4B 02 01 16 11 05")}}));
    const auto otherAddress = thrownBy<InvalidTelegramException>([&] { manager().readIndividualAddress(); });
    EXPECT_EQ(otherAddress.code(), 0x1016);
    EXPECT_EQ(otherAddress.message(), "");
    device().setTamper(replaceAnswers(hexBytes("4C 02 01 17"), {{hexBytes("4B 01 01 17 11")}}));
    EXPECT_THROW(manager().readIndividualAddress(), InvalidTelegramException);
}

TEST_F(Emi1Test, AMissingAnswerIsATimeOutAfterOneSecond)
{
    device().setSilent(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(manager().readMaskVersion(), Poco::TimeoutException);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound allows for timer granularity just below the one second wait.
    EXPECT_GE(waited, std::chrono::milliseconds(950));
    // Generous for a loaded machine, yet far below a second wait or a stuck receive.
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(Emi1Test, WhatHasNoAddressIsRefused)
{
    const auto text = [](const std::function<void()>& call) {
        const auto refused = thrownBy<UnsupportedLocalDeviceMgmtPropertyException>(call);
        EXPECT_EQ(refused.code(), 0x1007);
        return refused.message();
    };
    // Each refusal carries code 0x1007 and sends nothing; the texts are compared exactly as the
    // manager builds them.
    EXPECT_EQ(text([&] { manager().writeDeviceName("x"); }), "Device name  is not supported in EMI1");
    EXPECT_EQ(text([&] { manager().readDeviceName(); }), "Device name is not supported in EMI1");
    EXPECT_EQ(text([&] { manager().readSerialNumber(); }), "Serial Number is not supported in EMI1");
    EXPECT_EQ(text([&] { manager().readMediaTypes(); }), "Media types is not supported in EMI1");
    EXPECT_EQ(text([&] { manager().readSupportedLayers(); }), "Read supported layers is not supported in EMI1");
    EXPECT_EQ(text([&] { manager().writeProgrammingMode(true); }), "Programming mode is not supported in EMI1");
    EXPECT_TRUE(setup.requests().empty());
}

}  // namespace
}  // namespace talvo::test::ldm
