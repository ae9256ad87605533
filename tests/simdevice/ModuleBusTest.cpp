// The in-process bus: telegrams of an open KNX port reach the attached modules with the interface's
// address as source, the port's L_Data.con says whether a module acknowledged, and what the modules
// send reaches the port as L_Data.ind and the other modules.
#include "support/device/ModuleBus.h"
#include "support/device/CemiLData.h"
#include "support/device/SimulatedModule.h"

#include "support/HexBytes.h"
#include "support/PortProbes.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/core/KnxPort.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace talvo::test;
using Bytes = std::vector<unsigned char>;

namespace {

// L_Data.req without source (the interface fills it in) with A_DeviceDescriptor_Read, connectionless.
Bytes descriptorRead(unsigned short destination)
{
    // Encoded, this reaches a module as 11 00 B0 60 11FF 1105 01 0300: the interface has put its
    // own 11FF into the source field.
    return CemiLData::make(CemiLData::Request, 0x0000, destination, false, hexBytes("0300")).encode();
}

// The L_Data.con the interface gave for a request to that destination.
std::optional<CemiLData> confirmationFor(ModuleBus& bus, unsigned short destination)
{
    // The journal is scanned in order and the first matching confirmation wins. A test that sends
    // twice to one destination therefore sees only the first outcome.
    for (const ScriptedInterface::JournalEntry& entry : bus.interface().getJournal()) {
        const std::optional<CemiLData> telegram = CemiLData::parse(entry.bytes);
        if (!entry.request && telegram && telegram->messageCode == CemiLData::Confirmation
            && telegram->destination == destination)
            return telegram;
    }
    return std::nullopt;
}

// Sends through the port; a negative confirmation makes the port throw.
bool sendAcknowledged(ModuleBus& bus, const Bytes& request)
{
    // Only a normal return counts as a positive L_Data.con. Exceptions other than
    // AccessPortException are not caught here and end the test.
    try {
        bus.port()->send(std::make_shared<vormek::access::KnxPacket>(request));
        return true;
    } catch (const vormek::access::AccessPortException& e) {
        // A port failure for another reason still yields false, but it also marks the test as
        // failed.
        EXPECT_NE(e.message().find("Negative L_Data.con"), std::string::npos) << e.displayText();
        return false;
    }
}

// Entries the module sent, or that do not parse as L_Data, are skipped.
bool receivedFrom(const SimulatedModule& module, unsigned short source)
{
    const std::vector<JournalEntry> journal = module.getJournal();
    return std::any_of(journal.begin(), journal.end(), [source](const JournalEntry& entry) {
        const std::optional<CemiLData> telegram = CemiLData::parse(entry.bytes);
        return entry.received && telegram && telegram->source == source;
    });
}

TEST(ModuleBus, OpensATpInterfaceAt11FF)
{
    ModuleBus bus;
    EXPECT_TRUE(bus.port()->isOpen());
    EXPECT_EQ(bus.getInterfaceAddress(), 0x11FF);
    EXPECT_EQ(bus.port()->getIndividualAddress(), 0x11FFu);
    EXPECT_EQ(bus.port()->getMaxApduLength(), 254u);
    // The constructor argument replaces the default maximum APDU length of 254.
    ModuleBus small(15);
    EXPECT_EQ(small.port()->getMaxApduLength(), 15u);
}

TEST(ModuleBus, RequestReachesTheModuleAndItsAnswerThePort)
{
    ModuleBus bus;
    SimulatedModule module(0x1105);
    bus.attach(module);
    ConnectorProbe probe(*bus.port());
    EXPECT_TRUE(sendAcknowledged(bus, descriptorRead(0x1105)));

    // 29 is cEMI L_Data.ind: the module's descriptor answer, from 1105 to the interface's 11FF,
    // reaches the port.
    ASSERT_TRUE(probe.waitForPackets(hexBytes("29 00 B0 60 1105 11FF 03 0340 07B0")));
    const std::optional<CemiLData> confirmation = confirmationFor(bus, 0x1105);
    ASSERT_TRUE(confirmation);
    EXPECT_FALSE(confirmation->isNegative());
    EXPECT_EQ(confirmation->source, 0x11FF);
    const std::vector<JournalEntry> journal = module.getJournal();
    ASSERT_FALSE(journal.empty());
    // The received request is the module's first journal entry, ahead of its answer.
    EXPECT_TRUE(journal[0].received);
    EXPECT_EQ(journal[0].bytes, hexBytes("11 00 B0 60 11FF 1105 01 0300"));
}

TEST(ModuleBus, ConfirmationIsNegativeWithoutAcknowledgingModule)
{
    ModuleBus bus;
    SimulatedModule module(0x1105);
    SimulatedModule deaf(0x1107);
    Faults refuse;
    refuse.refuseLinkAck = true;
    deaf.setFaults(refuse);
    bus.attach(module);
    bus.attach(deaf);

    const Bytes groupWrite = CemiLData::make(CemiLData::Request, 0x0000, 0x0A01, true, hexBytes("0080")).encode();
    // 0x1106 has no module, and 0x1107 gets the telegram but withholds its link acknowledgement,
    // so both confirmations are negative. The group write is acknowledged by 0x1105.
    EXPECT_FALSE(sendAcknowledged(bus, descriptorRead(0x1106)));
    EXPECT_FALSE(sendAcknowledged(bus, descriptorRead(0x1107)));
    EXPECT_TRUE(sendAcknowledged(bus, descriptorRead(0x1105)));
    EXPECT_TRUE(sendAcknowledged(bus, groupWrite));
    // The ASSERT makes sure the optional holds a value before the next line dereferences it.
    ASSERT_TRUE(confirmationFor(bus, 0x1106));
    EXPECT_TRUE(confirmationFor(bus, 0x1106)->isNegative());
    // The refusing module still got its telegram.
    EXPECT_TRUE(deaf.waitForSent(1));

    // Without modules nobody acknowledges even a group telegram.
    bus.detach(module);
    bus.detach(deaf);
    EXPECT_FALSE(sendAcknowledged(bus, groupWrite));
}

TEST(ModuleBus, ModulesHearEachOther)
{
    ModuleBus bus;
    SimulatedModule first(0x1105);
    SimulatedModule second(0x1106);
    // Only the module in programming mode answers the broadcast 0100 address read. It answers with
    // 0140 from 1105 to 0000.
    first.setProgrammingMode(true);
    bus.attach(first);
    bus.attach(second);
    ConnectorProbe probe(*bus.port());
    EXPECT_TRUE(
        sendAcknowledged(bus, CemiLData::make(CemiLData::Request, 0x0000, 0x0000, true, hexBytes("0100")).encode()));

    ASSERT_TRUE(probe.waitForPackets(hexBytes("29 00 B0 E0 1105 0000 01 0140")));
    EXPECT_TRUE(second.waitForJournal([](const std::vector<JournalEntry>& journal) {
        return std::any_of(journal.begin(), journal.end(), [](const JournalEntry& entry) {
            return entry.received && entry.bytes == hexBytes("29 00 B0 E0 1105 0000 01 0140");
        });
    }));
    // The bus does not hand a module's own telegram back to it.
    EXPECT_FALSE(receivedFrom(first, 0x1105));
}

TEST(ModuleBus, InjectedTelegramReachesModulesAndPort)
{
    ModuleBus bus;
    SimulatedModule module(0x1105);
    bus.attach(module);
    ConnectorProbe probe(*bus.port());
    // An indication with the foreign source 1201 stands for another device on the line; inject
    // hands it to the port and to the modules alike.
    const Bytes foreign = CemiLData::make(CemiLData::Indication, 0x1201, 0x1105, false, hexBytes("0300")).encode();
    bus.inject(foreign);
    ASSERT_TRUE(probe.waitForPackets(foreign));
    // The module answers the foreign device, and the port sees that too.
    ASSERT_TRUE(probe.waitForPackets(hexBytes("29 00 B0 60 1105 1201 03 0340 07B0")));
    EXPECT_TRUE(receivedFrom(module, 0x1201));
}

TEST(ModuleBus, DetachedModuleHearsNothing)
{
    ModuleBus bus;
    SimulatedModule module(0x1105);
    bus.attach(module);
    // A second attach adds no duplicate, so one detach is enough to remove the module.
    bus.attach(module);  // once is enough
    bus.detach(module);
    EXPECT_FALSE(sendAcknowledged(bus, descriptorRead(0x1105)));
    EXPECT_TRUE(module.getJournal().empty());
}

TEST(ModuleBus, ModuleGoingFirstLeavesTheBus)
{
    ModuleBus bus;
    {
        SimulatedModule module(0x1105);
        bus.attach(module);
        EXPECT_TRUE(sendAcknowledged(bus, descriptorRead(0x1105)));
    }
    // The module left the bus when it was destroyed, so the bus holds no dangling reference and
    // the request goes unacknowledged.
    EXPECT_FALSE(sendAcknowledged(bus, descriptorRead(0x1105)));
}

TEST(ModuleBus, ModuleMayOutliveTheBus)
{
    SimulatedModule module(0x1105);
    {
        // The bus is destroyed while the module is still attached; the module must keep working
        // afterwards.
        ModuleBus bus;
        bus.attach(module);
        EXPECT_TRUE(sendAcknowledged(bus, descriptorRead(0x1105)));
        EXPECT_TRUE(module.waitForSent(1));
    }
    // Its answers now go nowhere.
    module.receive(CemiLData::make(CemiLData::Request, 0x11FF, 0x1105, false, hexBytes("0300")).encode());
    // Two sendings in all: the answer made while the bus existed and this one, which no one hears.
    EXPECT_TRUE(module.waitForSent(2));
}

}  // namespace
