// The device identity procedure against a simulated module: identification by the maker's property
// and by the memory block, devices that are not the maker's, short id elements, protected devices,
// reads that fail on the device's side (the fallbacks) or lose their connection or meet a fault of
// the interface or the line (the end), and failures of the descriptor read.
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "services/procedures/ReadDeviceId.h"
#include "support/HexBytes.h"
#include "support/device/ModuleServiceTest.h"

namespace talvo::test {
namespace {

using Bytes = std::vector<unsigned char>;

using vormek::services::procedures::ReadDeviceId;

constexpr unsigned char IdObject = 0;
constexpr unsigned char IdPid = 252;
constexpr unsigned short IdMemory = 0xB625;
constexpr int Identified = 1;
constexpr int NotIdentified = 3;

// Element 2 of the identification property: device id 0x1234, variant 7.
const Bytes ElementTwo = hexBytes("00 00 12 34 07 00 00 00 00 00");

Bytes idProperty(const Bytes& elementOne)
{
    Bytes value = elementOne;
    value.insert(value.end(), ElementTwo.begin(), ElementTwo.end());
    return value;
}

// The start index of a property value telegram.
unsigned short startIndexOf(const CemiLData& telegram)
{
    return static_cast<unsigned short>((telegram.tpdu.at(4) & 0x0F) << 8 | telegram.tpdu.at(5));
}

class ReadDeviceIdTest : public ModuleServiceTest
{
protected:
    // A maker's module with the identification property (and, unless a test removes it, no
    // identification block in memory).
    ReadDeviceIdTest() { module.setProperty(IdObject, IdPid, idProperty(ReadDeviceId::PropertyReference), 10); }

    void expectResult(const ReadDeviceId& procedure, int state, unsigned short deviceId, unsigned char variant)
    {
        EXPECT_EQ(procedure.state(), state);
        EXPECT_EQ(procedure.deviceId(), deviceId);
        EXPECT_EQ(procedure.deviceVariant(), variant);
    }

    std::size_t memoryReads() const { return requests(apci::MemoryRead, apci::ServiceMask).size(); }

    // The module's answers of this service never leave (the module still takes them as sent).
    void dropAnswers(unsigned short service)
    {
        Faults faults;
        faults.tamperAnswer = [service](Bytes& bytes) {
            const auto telegram = CemiLData::parse(bytes);
            return !telegram || (tpdu::apciOf(telegram->tpdu) & apci::ServiceMask) != (service & apci::ServiceMask);
        };
        module.setFaults(faults);
    }

    // The answers to reads of element 2 carry only the first `size` bytes of it.
    void shortenElementTwo(std::size_t size)
    {
        tamper([size](CemiLData& telegram) {
            if (tpdu::apciOf(telegram.tpdu) == apci::PropertyResponse && startIndexOf(telegram) == 2)
                telegram.tpdu.resize(6 + size);
        });
    }
};

TEST_F(ReadDeviceIdTest, NewProcedureIsConnectionOrientedAndNotIdentified)
{
    ReadDeviceId procedure(servicePort());
    EXPECT_EQ(procedure.getProperty(vormek::services::keys::ServiceType).extract<std::string>(), "ReadDeviceId");
    EXPECT_TRUE(procedure.getProperty(vormek::services::keys::InputConnectionOriented).extract<bool>());
    expectResult(procedure, NotIdentified, 0, 0);
}

TEST_F(ReadDeviceIdTest, PropertyGivesDeviceIdAndVariantOverAConnection)
{
    module.setMemory(IdMemory, ReadDeviceId::MemoryReference);
    ReadDeviceId procedure(servicePort());
    // The application's own choice must not make the reads connectionless.
    procedure.setConnectionOriented(false);
    EXPECT_TRUE(procedure.call(Target));
    expectResult(procedure, Identified, 0x1234, 7);

    EXPECT_EQ(requests(apci::DescriptorRead).size(), 1u);
    const auto reads = requests(apci::PropertyRead);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(startIndexOf(reads[0]), 1);
    EXPECT_EQ(startIndexOf(reads[1]), 2);
    for (const CemiLData& read : reads) {
        EXPECT_EQ(read.destination, Target);
        EXPECT_TRUE(tpdu::isConnectedData(read.tpdu));
        // Object index, property id, one element.
        EXPECT_EQ(Bytes(read.tpdu.begin() + 2, read.tpdu.begin() + 5), hexBytes("00 FC 10"));
    }
    EXPECT_EQ(memoryReads(), 0u);
}

TEST_F(ReadDeviceIdTest, OtherDevicesPropertyEndsTheProcedureWithoutMemoryRead)
{
    Bytes other = ReadDeviceId::PropertyReference;
    other.back() ^= 0x01;
    module.setProperty(IdObject, IdPid, idProperty(other), 10);
    module.setMemory(IdMemory, ReadDeviceId::MemoryReference);

    ReadDeviceId procedure(servicePort());
    EXPECT_TRUE(procedure.call(Target));
    expectResult(procedure, NotIdentified, 0, 0);
    EXPECT_EQ(requests(apci::DescriptorRead).size(), 1u);
    EXPECT_EQ(requests(apci::PropertyRead).size(), 1u);
    EXPECT_EQ(memoryReads(), 0u);
}

struct MemoryCase
{
    const char* name;
    Bytes memory;
    bool readable;
    int state;
    unsigned short deviceId;
};

TEST_F(ReadDeviceIdTest, RefusedPropertyLeavesTheMemoryToDecide)
{
    Bytes other = ReadDeviceId::MemoryReference;
    other.front() ^= 0x80;
    const MemoryCase cases[] = {
        {"reference", ReadDeviceId::MemoryReference, true, Identified, 0x0C29},
        {"other block", other, true, NotIdentified, 0},
        {"read refused", ReadDeviceId::MemoryReference, false, NotIdentified, 0},
    };
    // Without the property the module answers its read with no elements (a negative response).
    module.removeProperty(IdObject, IdPid);
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        module.clearJournal();
        module.setMemory(IdMemory, c.memory);
        module.setMemoryAccess(c.readable ? 15 : 0, 15);

        ReadDeviceId procedure(servicePort());
        EXPECT_TRUE(procedure.call(Target));
        expectResult(procedure, c.state, c.deviceId, 0);
        EXPECT_EQ(requests(apci::PropertyRead).size(), 1u);
        const auto reads = requests(apci::MemoryRead, apci::ServiceMask);
        ASSERT_EQ(reads.size(), 1u);
        // Six bytes from 0xB625, over the connection.
        EXPECT_EQ(tpdu::apciOf(reads[0].tpdu), apci::MemoryRead | 6);
        EXPECT_EQ(Bytes(reads[0].tpdu.begin() + 2, reads[0].tpdu.end()), hexBytes("B6 25"));
        EXPECT_TRUE(tpdu::isConnectedData(reads[0].tpdu));
    }
}

// A read that fails on the device's side takes the path's fallback as a refusal does: the memory
// read after the property read, "not identified" after the memory read. Here the module takes the
// read (acknowledges it on the connection) and never answers; whichever side's connection time-out
// ends the connection first, the read ends as unanswered (a connection the module ends before it
// acknowledged the read is a lost one, below).
TEST_F(ReadDeviceIdTest, UnansweredReadTakesTheFallback)
{
    module.setMemory(IdMemory, ReadDeviceId::MemoryReference);
    Faults ignoring;
    ignoring.ignorePropertyReads = true;
    module.setFaults(ignoring);
    {
        ReadDeviceId procedure(servicePort());
        EXPECT_TRUE(procedure.call(Target));
        expectResult(procedure, Identified, 0x0C29, 0);
        EXPECT_EQ(requests(apci::PropertyRead).size(), 1u);
        EXPECT_TRUE(answers(apci::PropertyResponse).empty());
        EXPECT_EQ(memoryReads(), 1u);
    }

    // The memory read left unanswered too: not identified.
    module.clearJournal();
    dropAnswers(apci::MemoryResponse);
    module.removeProperty(IdObject, IdPid);
    ReadDeviceId procedure(servicePort());
    EXPECT_TRUE(procedure.call(Target));
    expectResult(procedure, NotIdentified, 0, 0);
    EXPECT_EQ(memoryReads(), 1u);
}

// A read whose connection is lost tells nothing about the device: the procedure ends with it, on
// the property path and on the memory path alike. The module ends the connection in place of the
// T_ACK of the read (the read before it is answered as usual).
TEST_F(ReadDeviceIdTest, ConnectionLostDuringAReadEndsTheProcedure)
{
    module.setMemory(IdMemory, ReadDeviceId::MemoryReference);
    for (const unsigned short before : {apci::DescriptorResponse, apci::PropertyResponse}) {
        const bool memoryPath = before == apci::PropertyResponse;
        SCOPED_TRACE(memoryPath ? "memory read cut" : "property read cut");
        // Without the property the memory read follows the module's refusal.
        if (memoryPath)
            module.removeProperty(IdObject, IdPid);
        module.clearJournal();
        Faults faults;
        faults.tamperAnswer = [this, before](Bytes& bytes) {
            const auto telegram = CemiLData::parse(bytes);
            if (telegram && (tpdu::apciOf(telegram->tpdu) & apci::ServiceMask) == (before & apci::ServiceMask)) {
                Faults cut;
                cut.disconnectInsteadOfAck = 1;
                module.setFaults(cut);
            }
            return true;
        };
        module.setFaults(faults);
        ReadDeviceId procedure(servicePort());
        expectServiceFailure<vormek::services::DisconnectedException>(
            [&] { procedure.call(Target); }, 0x2010, "Connection Disconnected: The device ended the connection");
        expectResult(procedure, NotIdentified, 0, 0);
        EXPECT_EQ(requests(apci::PropertyRead).size(), 1u);
        EXPECT_EQ(memoryReads(), memoryPath ? 1u : 0u);
        module.setFaults({});
    }
}

struct InterfaceFaultCase
{
    const char* name;
    ScriptedInterface::Failure failure;
    bool memoryPath;
};

// A read that the interface or the line fails tells nothing about the device: the procedure ends
// with that failure, on the property path (no memory read follows) and on the memory path (the
// device is not taken for one that is not the maker's).
TEST_F(ReadDeviceIdTest, FaultOfTheInterfaceOrTheLineEndsTheProcedure)
{
    using Failure = ScriptedInterface::Failure;
    const InterfaceFaultCase cases[] = {
        {"property read refused by the interface", Failure::WriteError, false},
        {"memory read refused by the interface", Failure::WriteError, true},
        {"property read confirmed negatively", Failure::NegativeConfirmation, false},
    };
    module.setMemory(IdMemory, ReadDeviceId::MemoryReference);
    for (const InterfaceFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the property the module refuses its read, and the memory read follows.
        if (c.memoryPath) {
            module.removeProperty(IdObject, IdPid);
            failRequests(bus.interface(), apci::MemoryRead, c.failure, apci::ServiceMask);
        } else {
            module.setProperty(IdObject, IdPid, idProperty(ReadDeviceId::PropertyReference), 10);
            failRequests(bus.interface(), apci::PropertyRead, c.failure);
        }
        module.clearJournal();

        ReadDeviceId procedure(servicePort());
        expectInterfaceFailure(c.failure, [&] { procedure.call(Target); });
        expectResult(procedure, NotIdentified, 0, 0);
        EXPECT_EQ(requests(apci::DescriptorRead).size(), 1u);
        EXPECT_EQ(requests(apci::PropertyRead).size(), c.memoryPath ? 1u : 0u);
        EXPECT_EQ(memoryReads(), 0u);
    }
}

TEST_F(ReadDeviceIdTest, FailedDescriptorReadEndsTheProcedure)
{
    Faults faults;
    faults.nakRequests = true;
    module.setFaults(faults);

    ReadDeviceId procedure(servicePort());
    // The module refuses every numbered request: the connection is given up during the descriptor read.
    expectServiceFailure<vormek::services::DisconnectedException>([&] { procedure.call(Target); }, 0x2010,
                                                                  "Connection Disconnected");
    expectResult(procedure, NotIdentified, 0, 0);
    EXPECT_EQ(requests(apci::PropertyRead).size(), 0u);
    EXPECT_EQ(memoryReads(), 0u);
}

struct ElementCase
{
    std::size_t size;
    int state;
    unsigned short deviceId;
    unsigned char variant;
    bool memoryRead;
};

TEST_F(ReadDeviceIdTest, ShortElementTwoIdentifiesOnlyWithTheDeviceIdBytes)
{
    module.setMemory(IdMemory, ReadDeviceId::MemoryReference);
    const ElementCase cases[] = {
        {10, Identified, 0x1234, 7, false},
        {5, Identified, 0x1234, 7, false},
        {4, Identified, 0x1234, 0, false},
        // Without the id bytes the property does not identify the device: the memory does.
        {3, Identified, 0x0C29, 0, true},
    };
    for (const ElementCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        module.clearJournal();
        shortenElementTwo(c.size);

        ReadDeviceId procedure(servicePort());
        EXPECT_TRUE(procedure.call(Target));
        expectResult(procedure, c.state, c.deviceId, c.variant);
        EXPECT_EQ(requests(apci::PropertyRead).size(), 2u);
        EXPECT_EQ(memoryReads(), c.memoryRead ? 1u : 0u);
    }
}

// An element 2 answered with a count and no data is no answer (a device error of the read), and
// the memory path has its turn as after any failed read.
TEST_F(ReadDeviceIdTest, ElementTwoWithoutDataLeavesTheMemoryToDecide)
{
    module.setMemory(IdMemory, ReadDeviceId::MemoryReference);
    shortenElementTwo(0);
    ReadDeviceId procedure(servicePort());
    EXPECT_TRUE(procedure.call(Target));
    expectResult(procedure, Identified, 0x0C29, 0);
    EXPECT_EQ(requests(apci::PropertyRead).size(), 2u);
    EXPECT_EQ(memoryReads(), 1u);
}

TEST_F(ReadDeviceIdTest, ShortElementTwoWithoutMemoryBlockIsNotIdentified)
{
    shortenElementTwo(3);
    ReadDeviceId procedure(servicePort());
    EXPECT_TRUE(procedure.call(Target));
    expectResult(procedure, NotIdentified, 0, 0);
    EXPECT_EQ(memoryReads(), 1u);
}

TEST_F(ReadDeviceIdTest, ProtectedDeviceFailsAndResetsTheResults)
{
    ReadDeviceId procedure(servicePort());
    ASSERT_TRUE(procedure.call(Target));
    expectResult(procedure, Identified, 0x1234, 7);

    module.setMaskVersion(0xFFFF);
    module.setMemory(IdMemory, ReadDeviceId::MemoryReference);
    module.clearJournal();
    expectServiceFailure<vormek::services::NegativeResponseDeviceProtectedException>(
        [&] { procedure.call(Target); }, 0x2020, "NegativeResponse: The device is protected and no valid key is known");
    expectResult(procedure, NotIdentified, 0, 0);
    EXPECT_EQ(procedure.getProperty(vormek::services::keys::ServiceErrorCode).convert<unsigned int>(), 0x2020u);
    EXPECT_EQ(requests(apci::DescriptorRead).size(), 1u);
    EXPECT_EQ(requests(apci::PropertyRead).size(), 0u);
    EXPECT_EQ(memoryReads(), 0u);
}

TEST_F(ReadDeviceIdTest, RefusedTargetSendsNothing)
{
    ReadDeviceId procedure(servicePort());
    expectServiceFailure<vormek::services::InvalidInputParameterException>(
        [&] { procedure.call(0); }, 0x2005, "Invalid input parameter: input.IndividualAddress");
    EXPECT_TRUE(module.getJournal().empty());
}

}  // namespace
}  // namespace talvo::test
