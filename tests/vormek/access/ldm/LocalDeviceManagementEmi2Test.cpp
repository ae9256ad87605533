/*
 * Drives the local device manager over a scripted EMI2 interface, where memory and properties are
 * reached through a local transport connection. Each access sends a connect, its request and then
 * a disconnect, and the tests compare the journal of hex requests against the constants below.
 * Memory writes are wrapped in a start and an end of loading, and the tests check that this
 * wrapping holds even when the write fails. Tampers swap the interface's answers to show how each
 * wrong, negative or missing answer surfaces as an exception; layer changes go through PEI switch
 * requests instead.
 */
#include "LdmTestSupport.h"

#include "support/PortProbes.h"

#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "access/ldm/LocalDeviceManagementEmi2.h"

namespace talvo::test::ldm {
namespace {

using namespace vormek::access;

constexpr unsigned int Emi2 = 2;

// Request texts as they appear in the journal; ReadIndividualAddress asks for two bytes at 0x0117
// and WriteTableLength writes 00 at 0x0116.
const char* const Connect = "43 00 00 00 00 00";
const char* const Disconnect = "44 00 00 00 00 00";
const char* const ReadDescriptor = "41 BC 00 00 00 00 61 03 00";
const char* const ReadIndividualAddress = "41 BC 00 00 00 00 63 02 02 01 17";
const char* const StartLoading = "41 BC 00 00 00 00 6F 03 D7 01 05 10 01 01 00 00 00 00 00 00 00 00 00";
const char* const EndLoading = "41 BC 00 00 00 00 6F 03 D7 01 05 10 01 02 00 00 00 00 00 00 00 00 00";
const char* const WriteTableLength = "41 BC 00 00 00 00 64 02 81 01 16 00";

// Keeps the T_Data_Connected.con to the request and replaces the indication that follows it.
ScriptedInterface::Tamper replaceIndication(const std::string& request, const std::string& indication)
{
    // Unlike replaceAnswers this matches the whole request; it keeps the first scripted answer,
    // the confirmation, and puts the given indication second, leaving a request with no scripted
    // answers alone.
    const Bytes start = hexBytes(request);
    return [start, indication](const Bytes& received, std::vector<Answer>& answers) {
        if (received == start && !answers.empty())
            answers = {answers.front(), {hexBytes(indication)}};
    };
}

class Emi2Test : public testing::Test
{
protected:
    Emi2Test()
    {
        // 0x0116 starts at 05 so that writing 0 to the table length shows; properties 0/11 and
        // 0/12 hold the serial number and the manufacturer id.
        device().setMaskVersion(0x0025);
        device().setMemory(0x0116, hexBytes("05"));
        device().setMemory(0x0117, hexBytes("11 05"));
        device().setProperty(0, 11, hexBytes("00 C5 01 02 03 04"));
        device().setProperty(0, 12, hexBytes("00 C5"));
    }

    LocalDeviceManager& manager() { return setup.manager(); }
    ScriptedInterface& device() { return setup.interface; }

    ScriptedSetup setup{Emi2};
};

TEST_F(Emi2Test, ReadsThroughALocalTransportConnection)
{
    EXPECT_EQ(manager().readMaskVersion(), 0x0025u);
    // Even the mask version read takes a connect, a descriptor read and a disconnect.
    EXPECT_EQ(setup.requests(), (std::vector<std::string>{Connect, ReadDescriptor, Disconnect}));
    EXPECT_EQ(manager().readSerialNumber(), hexBytes("00 C5 01 02 03 04"));
    EXPECT_EQ(manager().readManufacturerId(), 0x00C5);
    EXPECT_EQ(manager().readMaxApduLength(), 15);
}

TEST_F(Emi2Test, TheMaskVersionIsReadOnTheSameThreadWhenThePortHasNone)
{
    // With no mask version on the port, the manager fetches it first over a connection of its own,
    // so six requests go out, and stores it on the port.
    ASSERT_TRUE(setup.port.isPropertyEmpty(keys::MaskVersion));
    EXPECT_EQ(manager().readIndividualAddress(), 0x1105u);
    EXPECT_EQ(setup.requests(), (std::vector<std::string>{Connect, ReadDescriptor, Disconnect, Connect,
                                                          ReadIndividualAddress, Disconnect}));
    EXPECT_EQ(setup.port.getProperty(keys::MaskVersion).convert<unsigned int>(), 0x0025u);
}

TEST_F(Emi2Test, MemoryWritesAreBracketedByTheLoadState)
{
    // Fetching the mask version here keeps its descriptor read out of the journal checked below.
    setup.port.getMaskVersion();
    device().clearJournal();
    manager().writeAddressTableLength(0);
    const std::vector<std::string> requests = setup.requests();
    ASSERT_GE(requests.size(), 6u);
    // Only the first six are compared: the sixth, a connect, begins the read-back of the written
    // byte.
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 6),
              (std::vector<std::string>{Connect, StartLoading, WriteTableLength, EndLoading, Disconnect, Connect}));
    EXPECT_EQ(device().getMemory(0x0116, 1), hexBytes("00"));
    // After the end of loading, the scripted load state of object 1 reads 1.
    EXPECT_EQ(device().getLoadState(1), 1);

    manager().writeIndividualAddress(0x1203);
    EXPECT_EQ(device().getMemory(0x0117, 2), hexBytes("12 03"));
    device().setIgnoreWrites(true);
    EXPECT_EQ(thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeAddressTableLength(2); }).message(),
              "Address table length was not written");
}

TEST_F(Emi2Test, AnUnexpectedLoadStateFailsTheWrite)
{
    setup.port.getMaskVersion();
    // The indication reports state 03 where 2 is expected.
    device().setTamper(replaceIndication(StartLoading, "89 BC 00 00 00 00 66 43 D6 01 05 10 01 03"));
    const auto unexpected = thrownBy<InvalidTelegramException>([&] { manager().writeAddressTableLength(0); });
    EXPECT_EQ(unexpected.code(), 0x1016);
    EXPECT_EQ(unexpected.message(),
              "Set local load state failed (objectIndex=1, loadEvent=1): Not expected load state (expected=2, get=3)");

    // A response without the state byte is reported as such, never read past its end.
    device().setTamper(replaceIndication(StartLoading, "89 BC 00 00 00 00 65 43 D6 01 05 10 01"));
    EXPECT_EQ(thrownBy<InvalidTelegramException>([&] { manager().writeAddressTableLength(0); }).message(),
              "Set local load state failed (objectIndex=1, loadEvent=1): Not expected load state (expected=2, get=none)");

    // With 10 changed to 00 and no state byte, the indication is reported as a negative response.
    device().setTamper(replaceIndication(StartLoading, "89 BC 00 00 00 00 65 43 D6 01 05 00 01"));
    EXPECT_EQ(thrownBy<InvalidTelegramException>([&] { manager().writeAddressTableLength(0); }).message(),
              "Set local load state failed (objectIndex=1, loadEvent=1): Negative response");
}

TEST_F(Emi2Test, AFailedMemoryWriteStillEndsTheLoadStateAndDisconnects)
{
    setup.port.getMaskVersion();
    // The write gets no answers, so it times out waiting for its confirmation; the end of loading
    // and the disconnect are still sent, and the load state ends at 1 as after a good write.
    device().setTamper(replaceAnswers(hexBytes(WriteTableLength), {}));
    EXPECT_EQ(thrownBy<TelegramTimeoutException>([&] { manager().writeAddressTableLength(0); }).message(),
              "T_Data_Connected.con");
    const std::vector<std::string> requests = setup.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(requests.end() - 3, requests.end()),
              (std::vector<std::string>{WriteTableLength, EndLoading, Disconnect}));
    EXPECT_EQ(device().getLoadState(1), 1);
}

TEST_F(Emi2Test, ANegativeMemoryResponseLeavesTheConnectionOpen)
{
    setup.port.getMaskVersion();
    device().clearJournal();
    // A negative answer ends the read with no disconnect after it; 279 in the text is 0x0117.
    device().setTamper(replaceIndication(ReadIndividualAddress, "89 BC 00 00 00 00 63 42 40 01 17"));
    EXPECT_EQ(thrownBy<InvalidTelegramException>([&] { manager().readIndividualAddress(); }).message(),
              "Read local device memory failed (address=279, size=2): Negative response (e.g. Memory access denied)");
    EXPECT_EQ(setup.requests(), (std::vector<std::string>{Connect, ReadIndividualAddress}));
}

TEST_F(Emi2Test, ReadAnswersMustNameWhatWasAsked)
{
    setup.port.getMaskVersion();
    // The answer names 278, which is 0x0116, instead of 279.
    device().setTamper(replaceIndication(ReadIndividualAddress, "89 BC 00 00 00 00 65 42 42 01 16 11 05"));
    EXPECT_EQ(thrownBy<InvalidTelegramException>([&] { manager().readIndividualAddress(); }).message(),
              "Read local device memory failed (address=279, size=2): Unexpected response (address=278, size=2)");

    // The property read of pid 12 is answered for pid 11 with start 1, as the text then reports.
    device().setTamper(replaceIndication("41 BC 00 00 00 00 65 03 D5 00 0C 10 01",
                                         "89 BC 00 00 00 00 67 43 D6 00 0B 10 01 00 C5"));
    EXPECT_EQ(thrownBy<InvalidTelegramException>([&] { manager().readManufacturerId(); }).message(),
              "Read local device property failed (objectIndex=0, pid=12): Unexpected response (objectIndex=0, pid=11, "
              "start=1)");

    device().setTamper({});
    // With property 0/12 gone, the interface answers negatively.
    device().removeProperty(0, 12);
    EXPECT_EQ(thrownBy<InvalidTelegramException>([&] { manager().readManufacturerId(); }).message(),
              "Read local device property failed (objectIndex=0, pid=12): Negative response");
}

TEST_F(Emi2Test, ARefusedPropertyWriteFails)
{
    manager().writeSerialNumber(hexBytes("00 C5 0A 0B 0C 0D"));
    EXPECT_EQ(device().getProperty(0, 11), hexBytes("00 C5 0A 0B 0C 0D"));
    manager().writeManufacturerId(0x0083);
    EXPECT_EQ(device().getProperty(0, 12), hexBytes("00 83"));

    // Once both properties are set again with the trailing false, writes to them fail their check
    // with code 0x1008.
    device().setProperty(0, 11, hexBytes("00 C5 0A 0B 0C 0D"), 0, false);
    device().setProperty(0, 12, hexBytes("00 83"), 0, false);
    const auto refused = thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeSerialNumber(hexBytes("01 02 03 04 05 06")); });
    EXPECT_EQ(refused.code(), 0x1008);
    EXPECT_EQ(refused.message(), "Serial number was not written");
    EXPECT_EQ(thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeManufacturerId(0x0001); }).message(),
              "Manufacturer id was not written");
}

TEST_F(Emi2Test, LayerIsSwitchedWithPeiSwitch)
{
    // Busmonitor is set by two requests, A9 then A7, and returns layer 2; the device's EMI2 layer
    // follows.
    EXPECT_EQ(manager().writeLayer(LayerBusmonitor), 2u);
    EXPECT_EQ(setup.requests(), (std::vector<std::string>{"A9 80 18 34 56 78 0A", "A7"}));
    EXPECT_EQ(device().getEmi2Layer(), 2u);
    EXPECT_EQ(manager().writeLayer(LayerLink), 1u);
    EXPECT_EQ(device().getEmi2Layer(), 1u);

    device().clearJournal();
    EXPECT_THROW(manager().writeLayer(LayerRaw), UnsupportedLayerException);
    EXPECT_TRUE(setup.requests().empty());

    // A silent device still gets both requests, and the timeout names PEI_Identify.Con.
    device().setSilent(true);
    EXPECT_EQ(thrownBy<TelegramTimeoutException>([&] { manager().writeLayer(LayerBusmonitor); }).message(),
              "PEI_Identify.Con");
    EXPECT_EQ(setup.requests(), (std::vector<std::string>{"A9 80 18 34 56 78 0A", "A7"}));
}

TEST_F(Emi2Test, RestartNeverFailsOnMissingResetTelegrams)
{
    // The manager offers no restart: the back-end is driven directly.
    LogCapture log("knx.access.LocalDeviceManagementEmi2");
    // restart sends a connect and one request, with no disconnect after it.
    LocalDeviceManagementEmi2 backEnd(setup.port);
    backEnd.restart();
    EXPECT_EQ(setup.requests(), (std::vector<std::string>{Connect, "41 BC 00 00 00 00 61 03 80"}));
    EXPECT_EQ(log.count("restart ..."), 1);
    EXPECT_EQ(log.count("... restart DONE"), 1);

    // Without a restart confirmation, the call still returns and logs its end.
    device().setConfirmRestart(false);
    EXPECT_NO_THROW(backEnd.restart());
    EXPECT_EQ(log.count("... restart DONE"), 2);
}

TEST_F(Emi2Test, WhatEmi2CannotServeIsRefused)
{
    const auto text = [](const std::function<void()>& call) {
        const auto refused = thrownBy<UnsupportedLocalDeviceMgmtPropertyException>(call);
        EXPECT_EQ(refused.code(), 0x1007);
        return refused.message();
    };
    // Each refusal has code 0x1007, and none of them sends a request.
    EXPECT_EQ(text([&] { manager().writeAdditionalIndividualAddress(0, 0x1101); }),
              "KNXNet/IP additional individual addresses is not supported in EMI2");
    EXPECT_EQ(text([&] { manager().readLayer(); }), "Read layer is not supported in EMI2");
    EXPECT_EQ(text([&] { manager().readMediaTypes(); }), "Media types is not supported in EMI2");
    EXPECT_EQ(text([&] { manager().writeErrorFlags(0xFF); }), "Error Flags are not supported in EMI2");
    EXPECT_EQ(text([&] { manager().readRfDomainAddress(); }), "RF domain address is not supported in EMI2");
    EXPECT_TRUE(setup.requests().empty());
}

}  // namespace
}  // namespace talvo::test::ldm
