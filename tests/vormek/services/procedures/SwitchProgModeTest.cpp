// The programming-mode switch against a simulated module: the byte by property and by memory (with
// its parity bit), the realisation type given, taken from the mask version or found by trying (the
// memory after a property read that failed on the device's side, never after a lost connection or a
// fault of the interface or the line), and the failures of each way.
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "services/SwitchProgMode.h"
#include "support/PortProbes.h"
#include "support/HexBytes.h"
#include "support/device/ModuleServiceTest.h"

#include <chrono>
#include <functional>

namespace talvo::test {
namespace {

using Bytes = std::vector<unsigned char>;
using vormek::services::SwitchProgMode;

constexpr unsigned char ProgModeObject = 0;
constexpr unsigned char ProgModePid = 54;
constexpr unsigned short ProgModeMemory = 0x0060;

class SwitchProgModeTest : public ModuleServiceTest
{
protected:
    SwitchProgModeTest() : procedure(servicePort()) {}

    unsigned int realisationType() const
    {
        return procedure.getProperty(vormek::services::keys::InputRealisationType).extract<unsigned int>();
    }
    unsigned char memoryByte() const { return module.getMemory(ProgModeMemory, 1).at(0); }
    std::size_t propertyRequests(unsigned short apci) const { return requests(apci).size(); }
    std::vector<CemiLData> memoryWrites() const { return requests(apci::MemoryWrite, apci::ServiceMask); }

    SwitchProgMode procedure;
};

TEST_F(SwitchProgModeTest, DefaultsAndRefusedRealisationType)
{
    EXPECT_EQ(procedure.getProperty(vormek::services::keys::ServiceType).extract<std::string>(), "SwitchProgMode");
    EXPECT_FALSE(procedure.getProperty(vormek::services::keys::InputEnableProgMode).extract<bool>());
    EXPECT_EQ(realisationType(), 0u);

    expectServiceFailure<vormek::services::InvalidInputParameterException>(
        [&] { procedure.call(Target, true, 4); }, 0x2005, "Invalid input parameter: input.RealisationType");
    expectServiceFailure<vormek::services::InvalidInputParameterException>(
        [&] { procedure.call(0, true, 2); }, 0x2005, "Invalid input parameter: input.IndividualAddress");
    EXPECT_TRUE(module.getJournal().empty());
}

struct ByteCase
{
    unsigned char current;
    bool enable;
    unsigned char written;
};

TEST_F(SwitchProgModeTest, MemoryByteGetsBitZeroAndTheParityBit)
{
    const ByteCase cases[] = {
        {0x00, true, 0x81}, {0x81, false, 0x00}, {0x02, true, 0x03}, {0x83, false, 0x82},
        {0x7E, true, 0xFF}, {0x7F, false, 0x7E}, {0x01, true, 0x81},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c.current) << (c.enable ? " on" : " off"));
        module.setMemory(ProgModeMemory, {c.current});
        module.clearJournal();

        EXPECT_TRUE(procedure.call(Target, c.enable, SwitchProgMode::RealisationByMemory));
        EXPECT_EQ(memoryByte(), c.written);
        EXPECT_EQ(realisationType(), 2u);
        const auto writes = memoryWrites();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(tpdu::apciOf(writes[0].tpdu), apci::MemoryWrite | 1);
        EXPECT_EQ(Bytes(writes[0].tpdu.begin() + 2, writes[0].tpdu.end()), (Bytes{0x00, 0x60, c.written}));
        // The byte is read, then read back after the write.
        EXPECT_EQ(requests(apci::MemoryRead, apci::ServiceMask).size(), 2u);
        EXPECT_EQ(propertyRequests(apci::PropertyRead), 0u);
    }
}

TEST_F(SwitchProgModeTest, PropertyByteGetsBitZeroWithoutParity)
{
    const ByteCase cases[] = {{0x80, true, 0x81}, {0x81, false, 0x80}, {0x00, true, 0x01}, {0xFE, false, 0xFE}};
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c.current) << (c.enable ? " on" : " off"));
        module.setProperty(ProgModeObject, ProgModePid, {c.current}, 1);
        module.clearJournal();

        EXPECT_TRUE(procedure.call(Target, c.enable, SwitchProgMode::RealisationByProperty));
        EXPECT_EQ(module.getProperty(ProgModeObject, ProgModePid), Bytes{c.written});
        EXPECT_EQ(realisationType(), 1u);
        const auto writes = requests(apci::PropertyWrite);
        ASSERT_EQ(writes.size(), 1u);
        // Object 0, property 54, one element from index 1, the byte.
        EXPECT_EQ(Bytes(writes[0].tpdu.begin() + 2, writes[0].tpdu.end()), (Bytes{0x00, 0x36, 0x10, 0x01, c.written}));
        EXPECT_EQ(requests(apci::MemoryRead, apci::ServiceMask).size(), 0u);
    }
}

TEST_F(SwitchProgModeTest, PropertyFailures)
{
    // An echo other than the byte written fails the write.
    module.setProperty(ProgModeObject, ProgModePid, {0x80}, 1);
    Faults faults;
    faults.wrongData = true;  // the read gives 0x7F, the write of 0x7F is echoed as 0x80
    module.setFaults(faults);
    expectServiceFailure<vormek::services::DeviceErrorException>(
        [&] { procedure.call(Target, true, SwitchProgMode::RealisationByProperty); }, 0x2006,
        "Device error: Data mismatch, get: 80 expected: 7F");
    module.setFaults(Faults());

    // A property of another size is not the programming-mode byte: nothing is written.
    module.setProperty(ProgModeObject, ProgModePid, {0x80, 0x00}, 2);
    module.clearJournal();
    expectServiceFailure<vormek::services::DeviceErrorException>(
        [&] { procedure.call(Target, true, SwitchProgMode::RealisationByProperty); }, 0x2006,
        "Device error: Expected data size is 1 (PDT_BITSET8)");
    EXPECT_EQ(propertyRequests(apci::PropertyWrite), 0u);
    EXPECT_EQ(requests(apci::MemoryRead, apci::ServiceMask).size(), 0u);
    EXPECT_EQ(module.getProperty(ProgModeObject, ProgModePid), (Bytes{0x80, 0x00}));
}

TEST_F(SwitchProgModeTest, UnknownWayTriesThePropertyFirst)
{
    module.setProperty(ProgModeObject, ProgModePid, {0x00}, 1);
    module.setMemory(ProgModeMemory, {0x00});
    EXPECT_TRUE(procedure.call(Target, true, SwitchProgMode::RealisationUnknown));
    EXPECT_EQ(realisationType(), 1u);
    EXPECT_EQ(module.getProperty(ProgModeObject, ProgModePid), Bytes{0x01});
    EXPECT_EQ(memoryByte(), 0x00);
    EXPECT_EQ(requests(apci::MemoryRead, apci::ServiceMask).size(), 0u);
}

TEST_F(SwitchProgModeTest, UnknownWayFallsBackToMemoryAndKeepsIt)
{
    module.setMemory(ProgModeMemory, {0x00});
    LogCapture log("vormek.service.SwitchProgMode");
    EXPECT_TRUE(procedure.call(Target, true, SwitchProgMode::RealisationUnknown));
    EXPECT_EQ(realisationType(), 2u);
    EXPECT_EQ(memoryByte(), 0x81);
    EXPECT_EQ(log.count("Service ReadProgMode propertyBased failed, now try it MemoryMapped. (Error: "), 1);
    EXPECT_EQ(propertyRequests(apci::PropertyRead), 1u);

    // The same object goes the memory way at once the next time.
    module.clearJournal();
    EXPECT_TRUE(procedure.call(Target, false, 2));
    EXPECT_EQ(memoryByte(), 0x00);
    EXPECT_EQ(propertyRequests(apci::PropertyRead), 0u);
    EXPECT_EQ(log.count("propertyBased failed"), 1);
}

struct FailedReadCase
{
    const char* name;
    std::function<void(SimulatedModule&)> prepare;
    bool connected;
};

// A property read that fails on the device's side sends the unknown way to the memory, as the
// device's refusal does: a property that is no programming-mode byte, a read left unanswered (the
// module takes it, on a connection acknowledges it, and keeps quiet).
TEST_F(SwitchProgModeTest, UnknownWayTakesTheMemoryAfterAFailedPropertyRead)
{
    const auto ignoring = [](SimulatedModule& m) {
        Faults faults;
        faults.ignorePropertyReads = true;
        m.setFaults(faults);
    };
    const FailedReadCase cases[] = {
        {"property of another size",
         [](SimulatedModule& m) { m.setProperty(ProgModeObject, ProgModePid, {0x80, 0x00}, 2); }, false},
        {"read unanswered", ignoring, false},
        // Whichever side's connection time-out ends the connection, the read is unanswered.
        {"read unanswered on a connection", ignoring, true},
    };
    for (const FailedReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        module.setFaults(Faults());
        module.setProperty(ProgModeObject, ProgModePid, {0x80}, 1);
        module.setMemory(ProgModeMemory, {0x00});
        c.prepare(module);
        module.clearJournal();
        LogCapture log("vormek.service.SwitchProgMode");

        SwitchProgMode run(servicePort());
        run.setConnectionOriented(c.connected);
        EXPECT_TRUE(run.call(Target, true, SwitchProgMode::RealisationUnknown));
        EXPECT_EQ(value<unsigned int>(run, vormek::services::keys::InputRealisationType), 2u);
        EXPECT_EQ(memoryByte(), 0x81);
        EXPECT_EQ(log.count("Service ReadProgMode propertyBased failed, now try it MemoryMapped. (Error: "), 1);
        EXPECT_EQ(propertyRequests(apci::PropertyRead), 1u);
        EXPECT_EQ(propertyRequests(apci::PropertyWrite), 0u);
    }
}

struct InterfaceFaultCase
{
    const char* name;
    ScriptedInterface::Failure failure;
    bool connected;
    // The failure strikes the connection's T_Connect rather than the property read.
    bool ofTheConnect = false;
};

// A property read that the interface or the line fails tells nothing about the device: the run
// ends with that failure, and the memory of a device that keeps the byte in its property is neither
// read nor written. On a connection the interface's missing confirmation of the read or of its
// T_Connect is no missing T_ACK of the device.
TEST_F(SwitchProgModeTest, UnknownWayEndsWithAFaultOfTheInterfaceOrTheLine)
{
    using Failure = ScriptedInterface::Failure;
    const InterfaceFaultCase cases[] = {
        {"confirmed negatively", Failure::NegativeConfirmation, false},
        {"not confirmed", Failure::NoConfirmation, false},
        {"refused by the interface", Failure::WriteError, false},
        {"confirmed negatively on a connection", Failure::NegativeConfirmation, true},
        {"not confirmed on a connection", Failure::NoConfirmation, true},
        {"refused by the interface on a connection", Failure::WriteError, true},
        {"T_Connect not confirmed", Failure::NoConfirmation, true, true},
    };
    module.setProperty(ProgModeObject, ProgModePid, {0x80}, 1);
    module.setMemory(ProgModeMemory, {0x00});
    for (const InterfaceFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ofTheConnect)
            failConnects(bus.interface(), c.failure);
        else
            failRequests(bus.interface(), apci::PropertyRead, c.failure);
        module.clearJournal();

        SwitchProgMode run(servicePort());
        run.setConnectionOriented(c.connected);
        expectInterfaceFailure(c.failure, [&] { run.call(Target, true, SwitchProgMode::RealisationUnknown); });
        EXPECT_EQ(value<unsigned int>(run, vormek::services::keys::InputRealisationType), 0u);
        EXPECT_EQ(requests(apci::MemoryRead, apci::ServiceMask).size(), 0u);
        EXPECT_TRUE(memoryWrites().empty());
        EXPECT_EQ(memoryByte(), 0x00);
        EXPECT_EQ(module.getProperty(ProgModeObject, ProgModePid), Bytes{0x80});
    }
}

// A property read whose connection is lost tells nothing about the device: the run ends with it,
// sends nothing to the memory and learns no way. The module ends the new connection in place of
// the read's T_ACK, and once more when the read is repeated.
TEST_F(SwitchProgModeTest, ConnectionLostDuringThePropertyReadEndsTheRun)
{
    module.setProperty(ProgModeObject, ProgModePid, {0x80}, 1);
    module.setMemory(ProgModeMemory, {0x00});
    changeFaults([](Faults& f) { f.disconnectInsteadOfAck = Faults::Always; });
    procedure.setConnectionOriented(true);
    expectServiceFailure<vormek::services::DisconnectedException>(
        [&] { procedure.call(Target, true, SwitchProgMode::RealisationUnknown); }, 0x2010,
        "Connection Disconnected: The device ended the connection");
    EXPECT_EQ(realisationType(), 0u);
    EXPECT_EQ(requests(apci::MemoryRead, apci::ServiceMask).size(), 0u);
    EXPECT_TRUE(memoryWrites().empty());
    EXPECT_EQ(memoryByte(), 0x00);
    EXPECT_EQ(module.getProperty(ProgModeObject, ProgModePid), Bytes{0x80});
}

TEST_F(SwitchProgModeTest, UnknownWayFailsWithTheMemoryReadsError)
{
    module.setMemory(ProgModeMemory, {0x00});
    module.setMemoryAccess(0, 0);
    expectServiceFailure<vormek::services::NegativeResponseException>(
        [&] { procedure.call(Target, true, SwitchProgMode::RealisationUnknown); }, 0x200E,
        "Negative Response:  (e.g. Memory access denied)");
    EXPECT_EQ(realisationType(), 0u);
    EXPECT_TRUE(memoryWrites().empty());
    EXPECT_EQ(propertyRequests(apci::PropertyWrite), 0u);
}

struct MaskCase
{
    unsigned short maskVersion;
    bool hasProperty;
    unsigned int realisationType;
};

TEST_F(SwitchProgModeTest, MaskVersionChoosesTheWay)
{
    const MaskCase cases[] = {
        {0x0705, true, 2},
        {0x07B0, true, 1},
        // A mask version without a known way: as for an unknown realisation type.
        {0x1234, true, 1},
        {0x1234, false, 2},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask version " << std::hex << c.maskVersion);
        module.setMaskVersion(c.maskVersion);
        module.setMemory(ProgModeMemory, {0x00});
        if (c.hasProperty)
            module.setProperty(ProgModeObject, ProgModePid, {0x00}, 1);
        else
            module.removeProperty(ProgModeObject, ProgModePid);
        module.clearJournal();

        EXPECT_TRUE(procedure.call(Target, true, SwitchProgMode::RealisationFromMaskVersion));
        EXPECT_EQ(realisationType(), c.realisationType);
        EXPECT_EQ(requests(apci::DescriptorRead).size(), 1u);
        const bool byMemory = c.realisationType == 2;
        EXPECT_EQ(memoryByte(), byMemory ? 0x81 : 0x00);
        if (c.hasProperty) {
            EXPECT_EQ(module.getProperty(ProgModeObject, ProgModePid),
                      Bytes{static_cast<unsigned char>(byMemory ? 0x00 : 0x01)});
        }
        // The mask version that names the memory way sends no property read.
        EXPECT_EQ(propertyRequests(apci::PropertyRead), c.maskVersion == 0x0705 ? 0u : 1u);
    }
}

TEST_F(SwitchProgModeTest, ProtectedDeviceIsNotTouched)
{
    module.setMaskVersion(0xFFFF);
    module.setProperty(ProgModeObject, ProgModePid, {0x00}, 1);
    expectServiceFailure<vormek::services::NegativeResponseDeviceProtectedException>(
        [&] { procedure.call(Target, true, SwitchProgMode::RealisationFromMaskVersion); }, 0x2020,
        "NegativeResponse: The device is protected and no valid key is known");
    EXPECT_EQ(realisationType(), 3u);
    EXPECT_EQ(propertyRequests(apci::PropertyRead), 0u);
    EXPECT_EQ(requests(apci::MemoryRead, apci::ServiceMask).size(), 0u);
}

}  // namespace
}  // namespace talvo::test
