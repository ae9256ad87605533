// Property value read and write against a simulated module, connectionless and connection-oriented:
// the answers, the device's refusals and the echo check.
#include "PropertyValueFixture.h"

#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServicesException.h"

#include <fmt/format.h>

namespace talvo::test::property {
namespace {

using vormek::services::DeviceErrorException;
using vormek::services::NegativeResponseException;
using vormek::services::PropertyValueRead;
using vormek::services::PropertyValueWrite;

// Runs each test once connectionless and once connection-oriented. make builds a service on the
// fixture's port and sets its connection mode from the bool parameter.
class PropertyValueModeTest : public PropertyValueTest, public ::testing::WithParamInterface<bool>
{
protected:
    template <typename S>
    std::unique_ptr<S> make()
    {
        auto service = std::make_unique<S>(servicePort());
        service->setConnectionOriented(GetParam());
        return service;
    }
};

// ::testing::Bool() yields false and true, and connectionModeName turns each into the test's name
// suffix.
INSTANTIATE_TEST_SUITE_P(Modes, PropertyValueModeTest, ::testing::Bool(), connectionModeName);

// The table property holds the two-byte elements 01 02, 03 04 and 05 06, so two elements from
// start index 2 are 03 04 05 06.
TEST_P(PropertyValueModeTest, ReadReturnsTheElementsAnswered)
{
    auto read = make<PropertyValueRead>();
    EXPECT_TRUE(read->call(Target, TableObject, TablePid, 2, 2));
    const PropertyValueRead::ServiceOutput output = read->output();
    EXPECT_EQ(output.getData(), hexBytes("03 04 05 06"));
    EXPECT_EQ(output.getObjectIndex(), TableObject);
    EXPECT_EQ(output.getPropertyId(), TablePid);
    EXPECT_EQ(output.getNumberOfElements(), 2);
    EXPECT_EQ(output.getStartIndex(), 2);
    EXPECT_EQ(read->getProperty(serviceKeys::ServiceErrorCode).convert<int>(), 0);

    // The request as it reached the module: A_PropertyValue_Read with the header, hop count 6,
    // system priority, to the target.
    const std::vector<CemiLData> reads = requests(apci::PropertyRead);
    ASSERT_EQ(reads.size(), 1u);
    const CemiLData& request = reads.front();
    ASSERT_EQ(request.tpdu.size(), 6u);
    // After the first two bytes come the object index and the property id. Next comes the count in
    // the high nibble, with the start index spread over the low nibble and the following byte: 20
    // 02 is count 2, start 2.
    EXPECT_EQ(hexText(Bytes(request.tpdu.begin() + 2, request.tpdu.end())), "03 33 20 02");
    // Bits 4 to 6 of the second control byte hold the hop count. Bits 2 and 3 of the first control
    // byte hold the priority, where 0 is system priority.
    EXPECT_EQ((request.control2 >> 4) & 0x07, 6);
    EXPECT_EQ((request.control1 >> 2) & 0x03, 0);
    EXPECT_EQ(request.destination, Target);
    EXPECT_EQ((request.tpdu[0] & 0x40) != 0, GetParam());  // numbered only when connected

    // The same service runs again with new inputs; the target may be given as text.
    read->setProperty(serviceKeys::InputIndividualAddress, std::string("1.1.5"));
    read->setProperty(serviceKeys::InputObjectIndex, SerialObject);
    read->setProperty(serviceKeys::InputPropertyId, SerialPid);
    read->setProperty(serviceKeys::InputNumberOfElements, static_cast<unsigned char>(1));
    read->setProperty(serviceKeys::InputStartIndex, static_cast<unsigned short>(1));
    EXPECT_TRUE(read->run());
    EXPECT_EQ(read->output().getData(), hexBytes("00 FA 12 34 56 78"));
}

// For a property the device lacks, the device answers with zero elements. The service reports that
// as 0x200E, and the answer's property id and empty data remain in the output.
TEST_P(PropertyValueModeTest, ReadOfAPropertyTheDeviceLacksIsANegativeResponse)
{
    auto read = make<PropertyValueRead>();
    expectServiceFailure<NegativeResponseException>([&] { read->call(Target, SerialObject, MissingPid, 1, 1); }, 0x200E,
                                                    "Negative Response");
    // What the device answered stays readable.
    EXPECT_EQ(read->output().getNumberOfElements(), 0);
    EXPECT_EQ(read->output().getPropertyId(), MissingPid);
    EXPECT_TRUE(read->output().getData().empty());
    EXPECT_EQ(read->getProperty(serviceKeys::ServiceErrorCode).convert<unsigned int>(), 0x200Eu);
}

// Start index 2 selects the second two-byte element, so the write replaces bytes three and four of
// the table. The echo of the written value becomes the output.
TEST_P(PropertyValueModeTest, WriteStoresTheValueAndAcceptsItsEcho)
{
    auto write = make<PropertyValueWrite>();
    EXPECT_TRUE(write->call(Target, TableObject, TablePid, 1, 2, hexBytes("AA BB"), true));
    EXPECT_EQ(module.getProperty(TableObject, TablePid), hexBytes("01 02 AA BB 05 06"));
    EXPECT_EQ(write->output().getData(), hexBytes("AA BB"));
    EXPECT_EQ(write->output().getNumberOfElements(), 1);

    const std::vector<CemiLData> writes = requests(apci::PropertyWrite);
    ASSERT_EQ(writes.size(), 1u);
    // Header 10 02 is count 1, start 2, followed by the two data bytes.
    EXPECT_EQ(hexText(Bytes(writes.front().tpdu.begin() + 2, writes.front().tpdu.end())), "03 33 10 02 AA BB");
}

// The refused write leaves the read-only value as it was and the output with no elements.
TEST_P(PropertyValueModeTest, WriteOfAReadOnlyPropertyIsANegativeResponse)
{
    auto write = make<PropertyValueWrite>();
    expectServiceFailure<NegativeResponseException>(
        [&] { write->call(Target, SerialObject, ManufacturerPid, 1, 1, hexBytes("00 FF"), true); }, 0x200E,
        "Negative Response");
    EXPECT_EQ(module.getProperty(SerialObject, ManufacturerPid), hexBytes("00 83"));
    EXPECT_EQ(write->output().getNumberOfElements(), 0);
}

// With the wrongData fault the echo carries other bytes. With verification on, that becomes 0x2006
// naming both values, and the echoed bytes stay in the output.
TEST_P(PropertyValueModeTest, WriteWhoseEchoDiffersIsADeviceError)
{
    Faults faults;
    faults.wrongData = true;
    module.setFaults(faults);

    auto write = make<PropertyValueWrite>();
    expectServiceFailure<DeviceErrorException>(
        [&] { write->call(Target, TableObject, TablePid, 1, 2, hexBytes("AA BB"), true); }, 0x2006,
        "Device error: Data mismatch, get: 55 44 expected: AA BB");
    EXPECT_EQ(write->output().getData(), hexBytes("55 44"));

    // Without the verification the same exchange succeeds.
    EXPECT_TRUE(write->call(Target, TableObject, TablePid, 1, 2, hexBytes("AA BB"), false));
    // Unverified, the output still holds what the device echoed, not what was sent.
    EXPECT_EQ(write->output().getData(), hexBytes("55 44"));
}

// Marking the data as secret keeps its bytes out of the error text, which gives only the two byte
// counts.
TEST_P(PropertyValueModeTest, SecretWriteWhoseEchoDiffersNamesOnlyTheByteCounts)
{
    Faults faults;
    faults.wrongData = true;
    module.setFaults(faults);

    auto write = make<PropertyValueWrite>();
    write->setSecretData(true);
    expectServiceFailure<DeviceErrorException>(
        [&] { write->call(Target, TableObject, TablePid, 1, 2, hexBytes("AA BB"), true); }, 0x2006,
        "Device error: Data mismatch, get: 2 bytes expected: 2 bytes");
}

// Some items are masked by their object index, property id and data without setSecretData being
// called. The last row shares object 5 and property 51 with the third row yet is shown in full, so
// the ids alone do not decide the mask.
TEST_P(PropertyValueModeTest, KnownSecretItemsAreMaskedWithoutBeingMarked)
{
    Faults faults;
    faults.wrongData = true;
    module.setFaults(faults);

    const struct
    {
        const char* name;
        unsigned char objectIndex;
        unsigned char propertyId;
        Bytes data;
        bool masked;
    } cases[] = {
        {"FDSK", 4, 250, hexBytes("11 22 33 44 55 66 77 88"), true},
        {"FDSK function property", 4, 201, hexBytes("00 01 11 22 33 44"), true},
        {"production authorization key", 5, 51, hexBytes("00 02 11 22 33 44"), true},
        {"production item", 5, 53, hexBytes("00 00 01 11 22"), true},
        {"property 51 in another form", 5, 51, hexBytes("AA BB CC DD"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One element of the whole data, as the device keeps these items.
        module.setProperty(c.objectIndex, c.propertyId, Bytes(c.data.size(), 0), static_cast<unsigned int>(c.data.size()));
        auto write = make<PropertyValueWrite>();
        try {
            write->call(Target, c.objectIndex, c.propertyId, 1, 1, c.data, true);
            // Reached only if the mismatched echo was accepted as a success.
            ADD_FAILURE() << "the wrong echo was taken";
        } catch (const DeviceErrorException& e) {
            const std::string counts =
                fmt::format("Data mismatch, get: {} bytes expected: {} bytes", c.data.size(), c.data.size());
            // A masked row must name the byte counts and must not contain the data's hex text; an
            // unmasked row must do the reverse.
            EXPECT_EQ(e.displayText().find(counts) != std::string::npos, c.masked) << e.displayText();
            EXPECT_EQ(e.displayText().find(hexText(c.data)) == std::string::npos, c.masked) << e.displayText();
        }
    }
}

TEST_P(PropertyValueModeTest, MoreElementsThanAskedForIsADeviceError)
{
    // The element count is not part of the match, so the answer is taken; but asked for one, an
    // answer of two elements is no success.
    Faults faults;
    faults.wrongCount = true;
    module.setFaults(faults);

    auto read = make<PropertyValueRead>();
    expectServiceFailure<vormek::services::DeviceErrorException>(
        [&] { read->call(Target, TableObject, TablePid, 1, 1); }, 0x2006,
        "Device error: Number mismatch, get: 2 expected: 1");
    // What the device answered stays readable.
    EXPECT_EQ(read->output().getNumberOfElements(), 2);
    EXPECT_EQ(read->output().getData(), hexBytes("01 02"));
}

// asked is the count in the request and count is the one written into the answer. dataLength is
// the number of bytes put after the answer's header, and answer says whether the read is to
// succeed.
struct ElementDataCase
{
    const char* name;
    unsigned char asked;
    unsigned short startIndex;
    unsigned char count;  // in the answer
    std::size_t dataLength;
    bool answer;
};

// An answer with elements is refused only where it cannot be one: a count without data, or an
// element count (index 0) in other than its two bytes. How the bytes split into the elements is
// the property's own (its elements may differ in size): an uneven split is an answer.
TEST_P(PropertyValueModeTest, AnswerIsRefusedOnlyWhereItsDataCannotHoldTheElements)
{
    // From start index 0 the data must be exactly the two bytes of the element count, plus at
    // least one byte if a further element is asked: count 1 fails with 1 or 3 bytes and passes
    // with 2, and count 2 fails with 2 bytes and passes with 3. From a nonzero start, any data of
    // one byte or more is taken, whatever the count.
    const ElementDataCase cases[] = {
        {"a count without data", 1, 1, 1, 0, false},
        {"two elements without data", 2, 1, 2, 0, false},
        {"the element count in one byte", 1, 0, 1, 1, false},
        {"the element count in three bytes", 1, 0, 1, 3, false},
        {"the element count and one more element in its two bytes", 2, 0, 2, 2, false},
        {"two elements in fifteen bytes", 2, 1, 2, 15, true},
        {"two elements in three bytes", 2, 1, 2, 3, true},
        {"two elements in one byte", 2, 1, 2, 1, true},
        {"fewer elements than asked", 2, 1, 1, 2, true},
        {"the element count in two bytes", 1, 0, 1, 2, true},
        {"the element count and one more element", 2, 0, 2, 3, true},
    };
    // One service object is reused across all rows, so each row's output comes from that row's
    // exchange.
    auto read = make<PropertyValueRead>();
    for (const ElementDataCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes A0, A1 and so on let the output comparison see each byte's place.
        Bytes data(c.dataLength);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(0xA0 + i);
        // Only the property response is rewritten. The row's count goes into the high nibble of
        // the fifth byte, keeping the start index's high bits there. The original data after the
        // six header bytes is cut off, and the row's data is appended.
        tamper([c, data](CemiLData& telegram) {
            if (tpdu::apciOf(telegram.tpdu) != apci::PropertyResponse)
                return;
            telegram.tpdu[4] = static_cast<unsigned char>(c.count << 4 | (telegram.tpdu[4] & 0x0F));
            telegram.tpdu.resize(6);
            telegram.tpdu.insert(telegram.tpdu.end(), data.begin(), data.end());
        });
        if (c.answer) {
            EXPECT_TRUE(read->call(Target, TableObject, TablePid, c.asked, c.startIndex));
        } else {
            // The refusal names the data length and the element count from the answer.
            expectServiceFailure<DeviceErrorException>(
                [&] { read->call(Target, TableObject, TablePid, c.asked, c.startIndex); }, 0x2006,
                fmt::format("Device error: Data length mismatch, get: {} bytes for {} elements", c.dataLength,
                            static_cast<unsigned int>(c.count)));
        }
        // What the device answered stays readable either way.
        EXPECT_EQ(read->output().getNumberOfElements(), c.count);
        EXPECT_EQ(read->output().getData(), data);
    }
}

}  // namespace
}  // namespace talvo::test::property
