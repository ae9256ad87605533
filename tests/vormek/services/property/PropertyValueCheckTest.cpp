// Defaults, child services and the input checks of the property value services.
#include "PropertyValueFixture.h"

#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServicesException.h"

namespace talvo::test::property {
namespace {

using vormek::services::InvalidInputParameterException;
using vormek::services::PropertyValueRead;
using vormek::services::PropertyValueWrite;

// Checks the header inputs and outputs that both services start with. Each field is read as the
// exact type it holds: one byte for object index, property id and element count, two bytes for the
// start index. The outputs stay zero and the output data empty until a run fills them.
void expectHeaderDefaults(const vormek::services::Service& service)
{
    EXPECT_EQ(value<unsigned char>(service, serviceKeys::InputObjectIndex), 0);
    EXPECT_EQ(value<unsigned char>(service, serviceKeys::InputPropertyId), 1);
    EXPECT_EQ(value<unsigned char>(service, serviceKeys::InputNumberOfElements), 1);
    EXPECT_EQ(value<unsigned short>(service, serviceKeys::InputStartIndex), 0);
    EXPECT_EQ(value<unsigned char>(service, serviceKeys::OutputObjectIndex), 0);
    EXPECT_EQ(value<unsigned char>(service, serviceKeys::OutputPropertyId), 0);
    EXPECT_EQ(value<unsigned char>(service, serviceKeys::OutputNumberOfElements), 0);
    EXPECT_EQ(value<unsigned short>(service, serviceKeys::OutputStartIndex), 0);
    EXPECT_TRUE(value<Bytes>(service, serviceKeys::OutputData).empty());
}

// The read has no data input at all. The write starts with one zero byte as data, response
// verification on and the secret flag off.
TEST_F(PropertyValueTest, NewServicesHoldTheirDefaultsWithExactTypes)
{
    PropertyValueRead read(servicePort());
    EXPECT_EQ(value<std::string>(read, serviceKeys::ServiceType), "PropertyValueRead");
    expectHeaderDefaults(read);
    EXPECT_FALSE(read.hasProperty(serviceKeys::InputData));

    PropertyValueWrite write(servicePort());
    EXPECT_EQ(value<std::string>(write, serviceKeys::ServiceType), "PropertyValueWrite");
    expectHeaderDefaults(write);
    EXPECT_EQ(value<Bytes>(write, serviceKeys::InputData), Bytes{0x00});
    EXPECT_TRUE(value<bool>(write, serviceKeys::InputVerifyResponseData));
    EXPECT_FALSE(value<bool>(write, serviceKeys::InputSecretData));
}

// A service built from another takes its port, individual address, connection mode, timeout and
// header inputs. It keeps its own service type and its own defaults for inputs the parent lacks.
TEST_F(PropertyValueTest, ChildServiceRunsOnTheParentsPortWithItsInputs)
{
    PropertyValueRead parent(servicePort());
    parent.setIndividualAddress(0x1205);
    parent.setConnectionOriented(true);
    parent.setProperty(serviceKeys::InputTimeout, 300u);
    parent.setProperty(serviceKeys::InputPropertyId, static_cast<unsigned char>(0x0B));

    PropertyValueWrite child(parent);
    EXPECT_EQ(child.servicePortPtr(), servicePort());
    EXPECT_EQ(value<std::string>(child, serviceKeys::ServiceType), "PropertyValueWrite");
    EXPECT_EQ(child.getIndividualAddress(), 0x1205);
    EXPECT_TRUE(child.isConnectionOriented());
    EXPECT_EQ(child.getTimeout(), 300u);
    EXPECT_EQ(value<unsigned char>(child, serviceKeys::InputPropertyId), 0x0B);
    // The parent read has no data input to pass on, so the write keeps its default single zero
    // byte.
    EXPECT_EQ(value<Bytes>(child, serviceKeys::InputData), Bytes{0x00});
}

// One row of header inputs with the outcome the check should give; message is the text that
// follows the "Invalid input parameter: " prefix.
struct HeaderCase
{
    unsigned short maxApduLength;
    unsigned char propertyId;
    unsigned char count;
    unsigned short startIndex;
    std::string message;  // empty: the check passes
};

// The element header rules are the same for both services.
template <typename S>
void checkHeaderCases(const vormek::services::ServicePort::Ptr& port)
{
    // The rows bound the element count by the maximum APDU length minus 5, capped at 15: 15 gives
    // 10, 19 gives 14, and 20 and 254 give 15. A count of 0, property id 0, a start index above
    // 4095 and a maximum APDU length below 15 are refused.
    const HeaderCase cases[] = {
        {15, 1, 10, 0, ""},
        {15, 1, 11, 0, "input.NumberOfElements (min=1 max=10)"},
        {15, 1, 0, 0, "input.NumberOfElements (min=1 max=10)"},
        {19, 1, 15, 0, "input.NumberOfElements (min=1 max=14)"},
        {20, 1, 15, 0, ""},
        {254, 1, 15, 0, ""},
        {254, 1, 16, 0, "input.NumberOfElements (min=1 max=15)"},
        {15, 0, 1, 0, "input.PropertyId"},
        {15, 1, 1, 4095, ""},
        {15, 1, 1, 4096, "input.StartIndex"},
        {14, 1, 1, 0, "input.MaxApduLength (valid range = 15 - 254)"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << typeid(S).name() << " apdu " << c.maxApduLength << " pid "
                                        << int(c.propertyId) << " count " << int(c.count) << " start "
                                        << c.startIndex);
        // Each row gets a fresh service, so no input set for an earlier row carries over.
        S service(port);
        service.setIndividualAddress(Target);
        service.setMaxApduLength(c.maxApduLength);
        service.setProperty(serviceKeys::InputPropertyId, c.propertyId);
        service.setProperty(serviceKeys::InputNumberOfElements, c.count);
        service.setProperty(serviceKeys::InputStartIndex, c.startIndex);
        // Only the write has a data input. It gets one byte per element, at least one, so the data
        // rule never decides the row; a count of 0 still gets one byte and so fails on the element
        // count.
        if (service.hasProperty(serviceKeys::InputData))
            service.setProperty(serviceKeys::InputData, Bytes(std::max<unsigned char>(c.count, 1), 0x11));
        // An empty message marks a row whose inputs pass the check.
        if (c.message.empty())
            EXPECT_NO_THROW(service.check());
        else
            expectServiceFailure<InvalidInputParameterException>([&] { service.check(); }, 0x2005,
                                                                 "Invalid input parameter: " + c.message);
    }
}

TEST_F(PropertyValueTest, HeaderChecksOfReadAndWrite)
{
    checkHeaderCases<PropertyValueRead>(servicePort());
    checkHeaderCases<PropertyValueWrite>(servicePort());
}

// The rows bound the data size below by one byte per requested element and above by the maximum
// APDU length minus 5, with no cap at 15: 15 allows 10 bytes, 254 allows 249, and three elements
// need three bytes.
TEST_F(PropertyValueTest, WriteDataMustCoverTheElementsAndFitTheApdu)
{
    struct DataCase
    {
        unsigned short maxApduLength;
        unsigned char count;
        std::size_t dataLength;
        std::string message;
    };
    const DataCase cases[] = {
        {15, 1, 10, ""},
        {15, 1, 11, "input.Data (size min=1 max=10)"},
        {15, 1, 0, "input.Data (size min=1 max=10)"},
        {15, 3, 2, "input.Data (size min=3 max=10)"},
        {15, 3, 3, ""},
        {254, 1, 249, ""},
        {254, 1, 250, "input.Data (size min=1 max=249)"},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "apdu " << c.maxApduLength << " count " << int(c.count) << " bytes "
                                        << c.dataLength);
        PropertyValueWrite write(servicePort());
        write.setIndividualAddress(Target);
        write.setMaxApduLength(c.maxApduLength);
        // Property id and start index keep their defaults, which pass the header check, so only
        // the data rules decide the row.
        write.setProperty(serviceKeys::InputNumberOfElements, c.count);
        write.setProperty(serviceKeys::InputData, Bytes(c.dataLength, 0x22));
        if (c.message.empty())
            EXPECT_NO_THROW(write.check());
        else
            expectServiceFailure<InvalidInputParameterException>([&] { write.check(); }, 0x2005,
                                                                 "Invalid input parameter: " + c.message);
    }
}

// Inputs are checked before anything is sent. The refused read and write leave the module's
// journal empty and the table at its first value, and the service records the refusal code in its
// error-code property.
TEST_F(PropertyValueTest, RefusedInputsSendNothingAndAreRecorded)
{
    PropertyValueRead read(servicePort());
    // The arguments are target, object index, property id, element count and start index; property
    // id 0 is what gets refused.
    expectServiceFailure<InvalidInputParameterException>([&] { read.call(Target, 0, 0, 1, 1); }, 0x2005,
                                                         "Invalid input parameter: input.PropertyId");
    EXPECT_EQ(read.getProperty(serviceKeys::ServiceErrorCode).convert<unsigned int>(), 0x2005u);

    PropertyValueWrite write(servicePort());
    // One data byte for two elements falls short of the two-byte minimum that the count sets.
    expectServiceFailure<InvalidInputParameterException>(
        [&] { write.call(Target, TableObject, TablePid, 2, 1, static_cast<unsigned char>(0xAA), true); }, 0x2005,
        "Invalid input parameter: input.Data (size min=2 max=10)");

    // Waiting for the module to go idle first means a telegram still in flight would show in the
    // journal.
    ASSERT_TRUE(module.waitIdle());
    EXPECT_TRUE(module.getJournal().empty());
    EXPECT_EQ(module.getProperty(TableObject, TablePid), hexBytes("01 02 03 04 05 06"));
}

}  // namespace
}  // namespace talvo::test::property
