// Extended property value read against a simulated module: the request on the wire, the data, the
// device's refusals through their return codes, and which answers end the wait.
#include "support/HexBytes.h"
#include "support/device/ModuleServiceTest.h"

#include "services/ExtendedPropertyValueRead.h"
#include "services/ServicesException.h"

#include <algorithm>

namespace talvo::test::extended {
namespace {

using vormek::services::ExtendedPropertyValueRead;

constexpr unsigned short SecurityObject = 0x0011;
constexpr unsigned short TablePid = 0x135;  // beyond 8 bits: the 12-bit packing shows
constexpr unsigned short ProtectedPid = 0x136;
constexpr unsigned short MissingPid = 0x137;
// Service code of the request, seen on the wire as the first two TPDU bytes, 01 CC.
constexpr unsigned short PropertyExtValueRead = 0x1CC;

class ExtendedPropertyValueReadTest : public ModuleServiceTest
{
protected:
    ExtendedPropertyValueReadTest()
    {
        // Twelve bytes in elements of two bytes make six elements, so element n (from 1) is bytes
        // 2n-1 and 2n.
        module.setExtProperty(SecurityObject, 1, TablePid, hexBytes("01 02 03 04 05 06 07 08 09 0A 0B 0C"), 2);
        module.setExtProperty(SecurityObject, 1, ProtectedPid, hexBytes("AA BB"), 2);
        // The protected property gets a description with read level 2 and write level 2, and
        // reading it is refused as access denied.
        module.setExtPropertyDescription(SecurityObject, 1, ProtectedPid, 0x04, 1, 2, 2);
    }

    // Returns only the data; a refused read throws out of this helper instead.
    Bytes read(unsigned short propertyId, unsigned char elements, unsigned short start)
    {
        ExtendedPropertyValueRead service(servicePort());
        service.call(Target, SecurityObject, 1, propertyId, elements, start);
        return service.output().getData();
    }
};

TEST_F(ExtendedPropertyValueReadTest, ReadsElementsWithTheRequestOnTheWire)
{
    // Six elements from start index 1 cover the whole property; one element from index 2 is bytes
    // 03 04.
    EXPECT_EQ(read(TablePid, 6, 1), hexBytes("01 02 03 04 05 06 07 08 09 0A 0B 0C"));
    EXPECT_EQ(read(TablePid, 1, 2), hexBytes("03 04"));

    const auto reads = requests(PropertyExtValueRead);
    ASSERT_EQ(reads.size(), 2u);
    const CemiLData& request = reads.front();
    EXPECT_EQ(request.destination, Target);
    EXPECT_FALSE(request.isGroup());
    EXPECT_EQ(request.control2 & 0x70, 0x60) << "hop count 6";
    EXPECT_EQ(request.control1 & 0x0C, 0x00) << "system priority";
    // After 01 CC come object type 00 11, then 00 11 35 packing instance 0x001 and property 0x135
    // in 12 bits each, then count 06 and start index 00 01.
    EXPECT_EQ(request.tpdu, hexBytes("01 CC 00 11 00 11 35 06 00 01")) << "T_Data_Individual";
}

TEST_F(ExtendedPropertyValueReadTest, ReadsConnectionOriented)
{
    ExtendedPropertyValueRead service(servicePort());
    service.setConnectionOriented(true);
    EXPECT_TRUE(service.call(Target, SecurityObject, 1, TablePid, 2, 3));
    // Two elements from index 3 are elements 3 and 4, bytes 05 to 08.
    EXPECT_EQ(service.output().getData(), hexBytes("05 06 07 08"));
    const auto reads = requests(PropertyExtValueRead);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_TRUE(tpdu::isConnectedData(reads.front().tpdu));
}

TEST_F(ExtendedPropertyValueReadTest, RefusalsRaiseTheirReturnCodeAfterStoringTheData)
{
    ExtendedPropertyValueRead service(servicePort());
    expectServiceFailure<vormek::services::NegativeResponseAccessDeniedException>(
        [&] { service.call(Target, SecurityObject, 1, ProtectedPid, 1, 1); }, 0x20AC, "NegativeResponse: Access denied");
    // A refused read stores the return code byte 0xFC as its data before raising.
    EXPECT_EQ(service.output().getData(), hexBytes("FC"));
    EXPECT_EQ(service.getProperty("service.error_code").convert<int>(), 0x20AC);

    expectServiceFailure<vormek::services::NegativeResponseAddressVoidException>(
        [&] { service.call(Target, SecurityObject, 1, MissingPid, 1, 1); }, 0x20AD, "NegativeResponse: Void address");
}

TEST_F(ExtendedPropertyValueReadTest, AnswerWithoutElementsCarriesTheReturnCode)
{
    struct Case
    {
        Bytes data;  // after the header of an answer with 0 elements
        int code;    // 0: success
        std::string text;
    };
    const std::vector<Case> cases{{hexBytes("00"), 0, ""},
                                  {{}, 0x200E, "Negative Response"},
                                  {hexBytes("F8"), 0x20A8, "NegativeResponse: Void data"},
                                  {hexBytes("60"), 0x200E, "Negative Response"}};
    for (const Case& refusal : cases) {
        SCOPED_TRACE(hexText(refusal.data));
        // Cuts the answer to its 10-byte header (service code, object type, instance and property,
        // count, start index), sets the count to 0 and appends the case's bytes.
        tamper([&refusal](CemiLData& answer) {
            answer.tpdu.resize(10);
            answer.tpdu[7] = 0;
            answer.tpdu.insert(answer.tpdu.end(), refusal.data.begin(), refusal.data.end());
        });
        ExtendedPropertyValueRead service(servicePort());
        if (refusal.code == 0) {
            EXPECT_TRUE(service.call(Target, SecurityObject, 1, TablePid, 1, 1));
        } else {
            expectServiceFailure<vormek::services::NegativeResponseException, false>(
                [&] { service.call(Target, SecurityObject, 1, TablePid, 1, 1); }, refusal.code, refusal.text);
        }
        // In every case, the bytes after the header are stored as data, whether the read succeeds
        // or is refused.
        EXPECT_EQ(service.output().getData(), refusal.data);
    }
}

// What cannot be the answer is refused; an uneven split of the bytes into the elements is the
// property's own and is an answer.
TEST_F(ExtendedPropertyValueReadTest, AnswerIsRefusedOnlyWhereItCannotBeOne)
{
    struct Case
    {
        const char* name;
        unsigned char asked;
        unsigned short startIndex;
        // Written into byte 7 of the answer, the element count.
        unsigned char count;     // in the answer
        std::size_t dataLength;  // the answer's data, cut or padded
        std::string text;        // empty: an answer
    };
    const std::vector<Case> cases{
        {"more elements than asked", 2, 1, 3, 6, "Device error: Number mismatch, get: 3 expected: 2"},
        {"a count without data", 2, 1, 1, 0, "Device error: Data length mismatch, get: 0 bytes for 1 elements"},
        {"the element count in one byte", 1, 0, 1, 1,
         "Device error: Data length mismatch, get: 1 bytes for 1 elements"},
        {"two elements in three bytes", 2, 1, 2, 3, ""},
        {"the element count in two bytes", 1, 0, 1, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tamper([&c](CemiLData& answer) {
            answer.tpdu[7] = c.count;
            // Resizing cuts the data or pads it with zeros to dataLength bytes after the 10-byte
            // header.
            answer.tpdu.resize(10 + c.dataLength, 0x00);
        });
        ExtendedPropertyValueRead service(servicePort());
        if (c.text.empty()) {
            EXPECT_TRUE(service.call(Target, SecurityObject, 1, TablePid, c.asked, c.startIndex));
        } else {
            expectServiceFailure<vormek::services::DeviceErrorException>(
                [&] { service.call(Target, SecurityObject, 1, TablePid, c.asked, c.startIndex); }, 0x2006, c.text);
        }
        // In every case, the data is stored with its received length, whether the answer is taken
        // or refused.
        EXPECT_EQ(service.output().getData().size(), c.dataLength);
    }
}

TEST_F(ExtendedPropertyValueReadTest, OnlyTheAnswerOfTheTargetForTheRequestedElementsEndsTheWait)
{
    // Before its own answer, the module lets others pass by: the same answer from another device,
    // and from itself answers for another instance, property, start index, one cut short and one
    // of another service. Each carries other data, so taking it would show.
    Faults faults;
    faults.tamperAnswer = [this](Bytes& bytes) {
        const CemiLData answer = *CemiLData::parse(bytes);
        auto inject = [this, &answer](const std::function<void(CemiLData&)>& change) {
            CemiLData copy = answer;
            // Every data byte becomes 0xEE, so output data of 03 04 proves that none of the
            // injected answers was taken.
            std::fill(copy.tpdu.begin() + 10, copy.tpdu.end(), 0xEE);
            change(copy);
            bus.inject(copy.encode());
        };
        inject([](CemiLData& t) { t.source = OtherDevice; });
        inject([](CemiLData& t) { t.tpdu[5] = 0x21; });  // instance 2
        // Byte 5 holds the low nibble of the instance and the high nibble of the property. Byte 6
        // is the property's low byte.
        inject([](CemiLData& t) { t.tpdu[6] = 0x36; });  // property 0x136
        inject([](CemiLData& t) { t.tpdu[9] = 0x03; });  // start index 3
        // Nine bytes cut the start index short, so the answer cannot be matched to the request.
        inject([](CemiLData& t) { t.tpdu.resize(9); });  // too short
        inject([](CemiLData& t) { t.tpdu[1] = 0xCE; });  // APCI 0x1CE
        return true;
    };
    module.setFaults(faults);

    ExtendedPropertyValueRead service(servicePort());
    EXPECT_TRUE(service.call(Target, SecurityObject, 1, TablePid, 1, 2));
    // One element from start index 2 of the real answer.
    EXPECT_EQ(service.output().getData(), hexBytes("03 04"));
}

}  // namespace
}  // namespace talvo::test::extended
