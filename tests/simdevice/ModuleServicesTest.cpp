// The simulated module's management services at the telegram level: each request APDU against the
// answer APDU the module gives (a table, every row on a freshly set-up module), and the access
// levels of authorization across connections.
#include "support/ModuleClient.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

using namespace talvo::test;
using Bytes = std::vector<unsigned char>;

namespace {

// Object type shared by setUp and the table's checks; the requests spell the same type in their
// hex as "00A1".
constexpr unsigned short ExtObjectType = 0x00A1;

// Object 0: PID 1 (one byte) and the read-only serial number (PID 11, one element of 6 bytes,
// write level 0);
// object 1: an array of 2-byte elements (PID 0x33, three of at most five) and a protected
// property (PID 0x34, read level 3); memory from 0x4000; extended objects of type 0x00A1
// (instance 1 with the array PID 0x123 (write level 2) and the protected read-only PID 0x124,
// instance 2 with PID 0x123);
// function properties 3/0x40 and 0x00A1.1/0x130 that echo the data behind return code 0 and
// 1 (command) or 2 (state read).
void setUp(SimulatedModule& module)
{
    // Arguments run object, PID, data, element size; the size of 1 makes the single byte one
    // element.
    module.setProperty(0, 1, {0x55}, 1);
    // All six bytes form one element of size 6. The trailing false makes the value read-only, so
    // PropertyWriteReadOnly gets an error and leaves the bytes unchanged.
    module.setProperty(0, 11, {0x00, 0xC5, 0x01, 0x02, 0x03, 0x04}, 6, false);
    // After the PID come the type, the maximum element count, the read level and the write level.
    // The PropertyDescription answers in the peer test show these as pdt 0x11, me 1, ra 15 and wa
    // 0.
    module.setPropertyDescription(0, 11, 0x11, 1, 15, 0);
    // Six bytes at element size 2 give three elements. This is why PropertyReadElementCount
    // answers 0003 and a read from element 3 onward runs past the end.
    module.setProperty(1, 0x33, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 2);
    // The maximum of 5 elements lets a write starting at element 4 grow the array to 10 bytes,
    // while a write at element 6 is refused.
    module.setPropertyDescription(1, 0x33, 0x04, 5, 15, 15);
    // One byte, 0x77, that the AccessLevel test reads only after authorizing.
    module.setProperty(1, 0x34, {0x77}, 1);
    // Read and write level 3. A smaller number is the stronger level: level 2 may read it and the
    // free level 15 may not.
    module.setPropertyDescription(1, 0x34, 0x02, 1, 3, 3);
    module.setMemory(0x4000, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    // Four bytes at element size 2 give two elements, so ExtReadElementCount answers 0002.
    module.setExtProperty(ExtObjectType, 1, 0x123, {0x01, 0x02, 0x03, 0x04}, 2);
    // Write level 2 is above the free level, so ExtWriteWithoutAccess is refused until a row
    // lowers the free level to 2.
    module.setExtPropertyDescription(ExtObjectType, 1, 0x123, 0x11, 4, 15, 2);
    // Ends up as pdt.major 7 and pdt.minor 1 in the extended description answer.
    module.setExtPropertyDpt(ExtObjectType, 1, 0x123, 7, 1);
    // Read-only, and ExtWriteReadOnly is still refused even with the free level set to 0.
    module.setExtProperty(ExtObjectType, 1, 0x124, {0x66}, 1, false);
    // Read level 3 makes ExtReadWithoutAccess return an error at the free level.
    module.setExtPropertyDescription(ExtObjectType, 1, 0x124, 0x02, 1, 3, 3);
    // A second instance with the same PID keeps its own value, one element of 0x09 0x09.
    module.setExtProperty(ExtObjectType, 2, 0x123, {0x09, 0x09}, 2);
    // Builds the answer as return code 0, then 1 for a command or 2 for a state read, then the
    // request data. For example, command data AA BB yields 00 01 AA BB.
    const auto echo = [](bool command, const Bytes& data) {
        Bytes answer{0x00, static_cast<unsigned char>(command ? 1 : 2)};
        answer.insert(answer.end(), data.begin(), data.end());
        return answer;
    };
    // The same echo serves both the plain function property and the extended one, so both sets of
    // rows expect one layout.
    module.setFunctionProperty(3, 0x40, echo);
    module.setExtFunctionProperty(ExtObjectType, 1, 0x130, echo);
}

// A table row pairs a request with the answer it must draw; its name is also the test name.
struct ServiceCase
{
    const char* name;
    // Spaces in the hex text only group the bytes for reading.
    const char* request;  // APDU, hex
    // An empty string means the module must stay silent, as for unverified memory writes or
    // GroupValueRead.
    const char* answer;   // APDU, hex; empty: no answer
    // Runs on the module after setUp and before the client is built, so a row can change levels,
    // keys or modes first.
    std::function<void(SimulatedModule&)> prepare = {};
    // Runs after the answer, for state the answer alone doesn't show, such as memory or a property
    // after a write.
    std::function<void(const SimulatedModule&)> check = {};
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const ServiceCase& serviceCase, std::ostream* out)
{
    *out << serviceCase.name;
}

class Service : public ::testing::TestWithParam<ServiceCase>
{
};

// Every row runs on its own module, so a write in one row never leaks into another.
TEST_P(Service, AnswersTheRequest)
{
    // Each row starts from setUp's fixed state plus whatever its prepare step adds.
    SimulatedModule module(ModuleAddress);
    setUp(module);
    // Left-out hooks are empty std::function objects, so they are tested before being called.
    if (GetParam().prepare)
        GetParam().prepare(module);
    // The client is built only after prepare has run, so it sees the module as that row set it up.
    ModuleClient client(module);
    // Sent without a connection, so every row runs at the module's free level unless prepare
    // changes it.
    const std::optional<Bytes> answer = client.callConnectionless(hexBytes(GetParam().request));
    // The empty answer text selects the "no answer" case.
    if (std::string(GetParam().answer).empty())
        EXPECT_FALSE(answer) << hexText(*answer);
    else
        EXPECT_EQ(answer.value_or(Bytes{}), hexBytes(GetParam().answer)) << hexText(answer.value_or(Bytes{}));
    // The check runs even after a wrong answer, so both failures are reported.
    if (GetParam().check)
        GetParam().check(module);
}

// The name generator turns each row's name into the test name, so every name must be unique and
// made of identifier characters.
INSTANTIATE_TEST_SUITE_P(SimulatedModule, Service,
    ::testing::Values(
        // Device descriptor
        ServiceCase{"DescriptorType0", "0300", "0340 07B0"},
        ServiceCase{"DescriptorType0Set", "0300", "0340 5705", [](SimulatedModule& m) { m.setMaskVersion(0x5705); }},
        ServiceCase{"DescriptorOtherTypeIsError", "0302", "037F"},
        // Property value read
        ServiceCase{"PropertyRead", "03D5 000B 1001", "03D6 000B 1001 00C5 0102 0304"},
        ServiceCase{"PropertyReadElementCount", "03D5 0133 1000", "03D6 0133 1000 0003"},
        ServiceCase{"PropertyReadElements", "03D5 0133 2002", "03D6 0133 2002 0304 0506"},
        ServiceCase{"PropertyReadBeyondTheElements", "03D5 0133 2003", "03D6 0133 0003"},
        ServiceCase{"PropertyReadUnknown", "03D5 0140 1001", "03D6 0140 0001"},
        ServiceCase{"PropertyReadUnknownObject", "03D5 0701 1001", "03D6 0701 0001"},
        ServiceCase{"PropertyReadWithoutAccess", "03D5 0134 1001", "03D6 0134 0001"},
        ServiceCase{"PropertyReadTooShort", "03D5 0133 20", ""},
        // Property value write: answered with the read-back
        ServiceCase{"PropertyWrite", "03D7 0133 1002 AABB", "03D6 0133 1002 AABB", {},
            [](const SimulatedModule& m) { EXPECT_EQ(m.getProperty(1, 0x33), hexBytes("0102 AABB 0506")); }},
        ServiceCase{"PropertyWriteGrowsUpToTheMaximum", "03D7 0133 2004 0708 090A", "03D6 0133 2004 0708 090A", {},
            [](const SimulatedModule& m) { EXPECT_EQ(m.getProperty(1, 0x33).size(), 10u); }},
        ServiceCase{"PropertyWriteBeyondTheMaximum", "03D7 0133 1006 0708", "03D6 0133 0006"},
        ServiceCase{"PropertyWriteWrongLength", "03D7 0133 1001 AA", "03D6 0133 0001"},
        ServiceCase{"PropertyWriteReadOnly", "03D7 000B 1001 0102 0304 0506", "03D6 000B 0001", {},
            [](const SimulatedModule& m) { EXPECT_EQ(m.getProperty(0, 11), hexBytes("00C5 0102 0304")); }},
        ServiceCase{"PropertyWriteElementCount", "03D7 0133 1000 0001", "03D6 0133 1000 0001", {},
            [](const SimulatedModule& m) { EXPECT_EQ(m.getProperty(1, 0x33), hexBytes("0102")); }},
        ServiceCase{"PropertyWriteWithoutAccess", "03D7 0134 1001 88", "03D6 0134 0001"},
        ServiceCase{"PropertyWriteUnknown", "03D7 0140 1001 88", "03D6 0140 0001"},
        // Property description: index among the object's properties (PID order)
        ServiceCase{"DescriptionByPid", "03D8 000B 00", "03D9 000B 01 11 0001 F0"},
        ServiceCase{"DescriptionByIndex", "03D8 0000 01", "03D9 000B 01 11 0001 F0"},
        ServiceCase{"DescriptionOfAWritableArray", "03D8 0133 00", "03D9 0133 00 84 0005 FF"},
        ServiceCase{"DescriptionUndescribed", "03D8 0001 00", "03D9 0001 00 80 0001 FF"},
        ServiceCase{"DescriptionUnknown", "03D8 0044 07", "03D9 0044 07 00 0000 00"},
        ServiceCase{"DescriptionIndexBeyond", "03D8 0000 05", "03D9 0000 05 00 0000 00"},
        // Memory
        ServiceCase{"MemoryRead", "0204 4000", "0244 4000 0102 0304"},
        ServiceCase{"MemoryReadUnsetIsZero", "0202 4007", "0242 4007 0800"},
        ServiceCase{"MemoryReadCountZero", "0200 4000", "0240 4000"},
        ServiceCase{
            "MemoryReadWithoutAccess", "0204 4000", "0240 4000", [](SimulatedModule& m) { m.setMemoryAccess(3, 3); }},
        ServiceCase{"MemoryWriteUnverified", "0282 4000 AABB", "", {},
            [](const SimulatedModule& m) { EXPECT_EQ(m.getMemory(0x4000, 3), hexBytes("AABB03")); }},
        ServiceCase{"MemoryWriteVerified", "0282 4001 AABB", "0242 4001 AABB",
            [](SimulatedModule& m) { m.setVerifyMode(true); }},
        ServiceCase{"MemoryWriteWithoutAccess", "0282 4000 AABB", "0240 4000",
            [](SimulatedModule& m) {
                // Verify mode makes the refused write answer, which is how the zero-count reply
                // becomes visible.
                m.setVerifyMode(true);
                // Read level 15 with write level 3 allows reads at the free level but refuses the
                // write, so memory keeps 01 02.
                m.setMemoryAccess(15, 3);
            },
            [](const SimulatedModule& m) { EXPECT_EQ(m.getMemory(0x4000, 2), hexBytes("0102")); }},
        ServiceCase{"MemoryWriteCountDiffersFromData", "0283 4000 AABB", "",
            [](SimulatedModule& m) { m.setVerifyMode(true); },
            [](const SimulatedModule& m) { EXPECT_EQ(m.getMemory(0x4000, 2), hexBytes("0102")); }},
        // Authorize and key write without a connection: the free level
        ServiceCase{"AuthorizeWrongKey", "03D1 00 01020304", "03D2 0F"},
        ServiceCase{
            "AuthorizeKeyOfLevel", "03D1 00 AABBCCDD", "03D2 02", [](SimulatedModule& m) { m.setKey(2, 0xAABBCCDD); }},
        ServiceCase{"AuthorizeSharedKeyGivesTheBestLevel", "03D1 00 AABBCCDD", "03D2 01",
            [](SimulatedModule& m) {
                // Both levels 2 and 1 share the same key, and the answer reports 1, the stronger
                // of the two.
                m.setKey(2, 0xAABBCCDD);
                // Set after level 2, yet the result does not depend on the order of these calls.
                m.setKey(1, 0xAABBCCDD);
            }},
        ServiceCase{"KeyWriteAtTheFreeLevelIsRefused", "03D3 03 01020304", "03D4 FF", {},
            [](const SimulatedModule& m) { EXPECT_EQ(m.getKey(3), 0u); }},
        // Extended property value
        ServiceCase{"ExtRead", "01CC 00A1 0011 23 02 0001", "01CD 00A1 0011 23 02 0001 0102 0304"},
        ServiceCase{"ExtReadElementCount", "01CC 00A1 0011 23 01 0000", "01CD 00A1 0011 23 01 0000 0002"},
        ServiceCase{"ExtReadSecondInstance", "01CC 00A1 0021 23 01 0001", "01CD 00A1 0021 23 01 0001 0909"},
        ServiceCase{"ExtReadUnknownProperty", "01CC 00A1 0011 25 01 0001", "01CD 00A1 0011 25 00 0001 FD"},
        ServiceCase{"ExtReadUnknownInstance", "01CC 00A1 0031 23 01 0001", "01CD 00A1 0031 23 00 0001 FD"},
        ServiceCase{"ExtReadWithoutAccess", "01CC 00A1 0011 24 01 0001", "01CD 00A1 0011 24 00 0001 FC"},
        ServiceCase{"ExtReadBeyondTheElements", "01CC 00A1 0011 23 02 0002", "01CD 00A1 0011 23 00 0002 F7"},
        ServiceCase{"ExtWriteConfirmed", "01CE 00A1 0011 23 01 0002 AABB", "01CF 00A1 0011 23 01 0002 00",
            [](SimulatedModule& m) { m.setFreeLevel(2); },
            [](const SimulatedModule& m) {
                // Element 2 is replaced: 0102 0304 becomes 0102 AABB.
                EXPECT_EQ(m.getExtProperty(ExtObjectType, 1, 0x123), hexBytes("0102 AABB"));
            }},
        ServiceCase{"ExtWriteWrongLength", "01CE 00A1 0011 23 01 0002 AA", "01CF 00A1 0011 23 01 0002 FE",
            [](SimulatedModule& m) { m.setFreeLevel(2); }},
        ServiceCase{"ExtWriteWithoutAccess", "01CE 00A1 0011 23 01 0002 AABB", "01CF 00A1 0011 23 01 0002 FC"},
        ServiceCase{"ExtWriteReadOnly", "01CE 00A1 0011 24 01 0001 AA", "01CF 00A1 0011 24 01 0001 FB",
            [](SimulatedModule& m) { m.setFreeLevel(0); }},
        ServiceCase{"ExtWriteUnconfirmed", "01D0 00A1 0021 23 01 0001 CCDD", "", {},
            [](const SimulatedModule& m) { EXPECT_EQ(m.getExtProperty(ExtObjectType, 2, 0x123), hexBytes("CCDD")); }},
        // Extended property description
        ServiceCase{"ExtDescriptionByPid", "01D2 00A1 0011 23 00 00", "01D3 00A1 0011 23 0000 0007 0001 91 0004 F2"},
        ServiceCase{"ExtDescriptionByIndex", "01D2 00A1 0010 00 00 01", "01D3 00A1 0011 24 0001 0000 0000 02 0001 33"},
        ServiceCase{"ExtDescriptionUnknown", "01D2 00A1 0011 99 00 00", "01D3 00A1 0011 99 0000 0000 0000 00 0000 00"},
        // Function properties
        ServiceCase{"FunctionCommand", "02C7 0340 AABB", "02C9 0340 00 01 AABB"},
        ServiceCase{"FunctionStateRead", "02C8 0340", "02C9 0340 00 02"},
        ServiceCase{"FunctionUnknownHasNoReturnCode", "02C8 0341 01", "02C9 0341"},
        ServiceCase{"FunctionExtCommand", "01D4 00A1 0011 30 05", "01D6 00A1 0011 30 00 01 05"},
        ServiceCase{"FunctionExtStateRead", "01D5 00A1 0011 30", "01D6 00A1 0011 30 00 02"},
        ServiceCase{"FunctionExtUnknown", "01D5 00A1 0011 31", "01D6 00A1 0011 31 FD"},
        // Services the module leaves unanswered point to point
        ServiceCase{
            "IndividualAddressReadPointToPoint", "0100", "", [](SimulatedModule& m) { m.setProgrammingMode(true); }},
        ServiceCase{"Restart", "0380", "", {}, [](const SimulatedModule& m) { EXPECT_EQ(m.getRestartCount(), 1u); }},
        ServiceCase{"GroupValueRead", "0000", ""}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return std::string(info.param.name); });

// Authorization holds for the connection it was given on.
TEST(SimulatedModuleServices, AccessLevelBelongsToTheConnection)
{
    // Single scenario on one module and one connection, checking that each step's level carries
    // over to the next.
    SimulatedModule module(ModuleAddress);
    // Brings in the protected PID 0x34 (read level 3) and the other setUp properties.
    setUp(module);
    // A level-2 key, used below to raise the connection's level.
    module.setKey(2, 0xAABBCCDD);
    // One client serves both the connected calls and the connectionless ones.
    ModuleClient client(module);
    // A fresh connection starts at the free level.
    client.connect();
    // The level is 15 before any authorization.
    EXPECT_EQ(module.getConnectionLevel(), 15);
    // Read level 3 refuses the free level: the answer carries a zero count and no data.
    EXPECT_EQ(client.call(hexBytes("03D5 0134 1001")), hexBytes("03D6 0134 0001"));
    // The matching key raises this connection to level 2.
    EXPECT_EQ(client.call(hexBytes("03D1 00 AABBCCDD")), hexBytes("03D2 02"));
    // The raised level is held by the connection.
    EXPECT_EQ(module.getConnectionLevel(), 2);
    // Level 2 is stronger than the property's read level 3, so the read now returns 77.
    EXPECT_EQ(client.call(hexBytes("03D5 0134 1001")), hexBytes("03D6 0134 1001 77"));
    // Keys of the own level and below may be changed, not those above it.
    EXPECT_EQ(client.call(hexBytes("03D3 01 01020304")), hexBytes("03D4 FF"));
    // Level 3 is not stronger than the connection's own level 2, so the key is stored and the
    // answer echoes 03.
    EXPECT_EQ(client.call(hexBytes("03D3 03 01020304")), hexBytes("03D4 03"));
    // The stored key confirms that the write took effect.
    EXPECT_EQ(module.getKey(3), 0x01020304u);
    // A module with fixed keys refuses them all.
    module.setKeysFixed(true);
    // Refused although level 3 was writable just before.
    EXPECT_EQ(client.call(hexBytes("03D3 03 05060708")), hexBytes("03D4 FF"));
    // The earlier key survives the refused write.
    EXPECT_EQ(module.getKey(3), 0x01020304u);
    // Restores changeable keys so the later steps run as before.
    module.setKeysFixed(false);
    // Connectionless requests keep the free level meanwhile.
    EXPECT_EQ(client.callConnectionless(hexBytes("03D5 0134 1001")), hexBytes("03D6 0134 0001"));

    // A wrong key falls back to the free level.
    EXPECT_EQ(client.call(hexBytes("03D1 00 00000000")), hexBytes("03D2 0F"));
    // The key stored for level 3 above now authorizes to 3.
    EXPECT_EQ(client.call(hexBytes("03D1 00 01020304")), hexBytes("03D2 03"));
    // Ending the connection drops its level.
    client.disconnect();
    // After disconnect the level is back to free.
    EXPECT_EQ(module.getConnectionLevel(), 15);
    client.connect();
    // The level does not survive a new connection: reading PID 0x34 is refused again.
    EXPECT_EQ(client.call(hexBytes("03D5 0134 1001")), hexBytes("03D6 0134 0001"));
}

// An authorize without a connection answers with a level but leaves nothing behind for later
// requests.
TEST(SimulatedModuleServices, ConnectionlessAuthorizeGrantsNothingLasting)
{
    // Fresh module, nothing connected.
    SimulatedModule module(ModuleAddress);
    // Brings in the protected PID 0x34 that the read below targets.
    setUp(module);
    // Level 1 is stronger than any level the protected property needs.
    module.setKey(1, 0x11111111);
    // The client never connects in this test.
    ModuleClient client(module);
    // The key is recognized and its level is reported.
    EXPECT_EQ(client.callConnectionless(hexBytes("03D1 00 11111111")), hexBytes("03D2 01"));
    // The next connectionless read still runs at the free level and is refused.
    EXPECT_EQ(client.callConnectionless(hexBytes("03D5 0134 1001")), hexBytes("03D6 0134 0001"));
    // No connection holds a raised level.
    EXPECT_EQ(module.getConnectionLevel(), 15);
}

// The individual address services reach the module only as broadcasts, and only in programming mode.
TEST(SimulatedModuleServices, IndividualAddressInProgrammingMode)
{
    // Uses no setUp; only the address services are exercised.
    SimulatedModule module(ModuleAddress);
    // Sends raw telegrams through the same client.
    ModuleClient client(module);
    // Builds a broadcast: group flag set, destination 0x0000, from the client.
    const auto broadcast = [](const char* apdu) {
        return CemiLData::make(CemiLData::Request, ClientAddress, 0x0000, true, hexBytes(apdu)).encode();
    };
    // Outside programming mode the address read gets no answer.
    EXPECT_TRUE(client.sendTelegram(broadcast("0100")).empty());
    // The address write is ignored as well.
    EXPECT_TRUE(client.sendTelegram(broadcast("00C0 1107")).empty());
    // The address is unchanged after the ignored write.
    EXPECT_EQ(module.getIndividualAddress(), ModuleAddress);

    // From here on both broadcasts take effect.
    module.setProgrammingMode(true);
    // The mode is readable back from the module.
    EXPECT_TRUE(module.getProgrammingMode());
    // Programming mode turns the same read into exactly one answer.
    const std::vector<CemiLData> answers = client.sendTelegram(broadcast("0100"));
    // Exactly one answer is expected.
    ASSERT_EQ(answers.size(), 1u);
    // The answer's source is the module's own address.
    EXPECT_EQ(answers[0].source, ModuleAddress);
    // The answer goes out as a broadcast too: group flag set, destination 0x0000.
    EXPECT_TRUE(answers[0].isGroup());
    // Destination 0x0000, the same broadcast address the request used.
    EXPECT_EQ(answers[0].destination, 0x0000);
    // The answer carries TPDU 0140.
    EXPECT_EQ(answers[0].tpdu, hexBytes("0140"));

    // The write gets no answer of its own, but the address changes.
    EXPECT_TRUE(client.sendTelegram(broadcast("00C0 1107")).empty());
    // The module now holds the new address.
    EXPECT_EQ(module.getIndividualAddress(), 0x1107);
    // Now it answers at the new address only.
    EXPECT_TRUE(
        client
            .sendTelegram(
                CemiLData::make(CemiLData::Request, ClientAddress, ModuleAddress, false, hexBytes("0300")).encode())
            .empty());
    // Point-to-point requests now reach the module only at 0x1107, and it answers from there.
    const std::vector<CemiLData> moved = client.sendTelegram(
        CemiLData::make(CemiLData::Request, ClientAddress, 0x1107, false, hexBytes("0300")).encode());
    // Exactly one answer comes back at the new address.
    ASSERT_EQ(moved.size(), 1u);
    // The answer's source is the new address.
    EXPECT_EQ(moved[0].source, 0x1107);
}

// Covers which telegrams the module acknowledges on the bus.
TEST(SimulatedModuleServices, AcknowledgesItsOwnAndGroupTelegrams)
{
    // Fresh module at its own address.
    SimulatedModule module(ModuleAddress);
    // A telegram to its own individual address is acknowledged.
    EXPECT_TRUE(
        module.acknowledges(CemiLData::make(CemiLData::Request, ClientAddress, ModuleAddress, false, {0x80}).encode()));
    // A group telegram is acknowledged.
    EXPECT_TRUE(
        module.acknowledges(CemiLData::make(CemiLData::Request, ClientAddress, 0x0A01, true, {0x00, 0x80}).encode()));
    // A telegram for another individual address is not acknowledged.
    EXPECT_FALSE(
        module.acknowledges(CemiLData::make(CemiLData::Request, ClientAddress, 0x1106, false, {0x80}).encode()));
    // A two-byte buffer is not a whole telegram and is not acknowledged.
    EXPECT_FALSE(module.acknowledges({0x11, 0x00}));
}

// A 40-byte memory answer is too long for a standard frame.
TEST(SimulatedModuleServices, LongAnswersTravelInExtendedFrames)
{
    // Fresh module; only the memory block is set.
    SimulatedModule module(ModuleAddress);
    // A 40-byte block.
    Bytes block(40);
    // Filled with 0, 1, … 39 so any shift or loss in the answer shows.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i);
    // The block sits at 0x1000, the address the read names.
    module.setMemory(0x1000, block);
    // Talks to the module without a connection.
    ModuleClient client(module);
    // One read asks for the whole block.
    const std::vector<CemiLData> sent = client.send(hexBytes("0228 1000"));
    // A single telegram carries the whole block.
    ASSERT_EQ(sent.size(), 1u);
    // A clear bit 7 of cEMI control field 1 marks the extended frame type.
    EXPECT_EQ(sent[0].control1 & 0x80, 0);
    // The answer's header; all 40 data bytes must follow it.
    Bytes expected = hexBytes("0268 1000");
    // All 40 bytes are appended after the header.
    expected.insert(expected.end(), block.begin(), block.end());
    // The full TPDU must match header plus block.
    EXPECT_EQ(sent[0].tpdu, expected);
}

}  // namespace
