// Defaults, child services and the input checks of the memory services.
#include "MemoryFixture.h"

#include "services/MemoryRead.h"
#include "services/MemoryWrite.h"
#include "services/ServicesException.h"

namespace talvo::test::memory {
namespace {

using vormek::services::InvalidInputParameterException;
using vormek::services::MemoryRead;
using vormek::services::MemoryWrite;

// Every default is read through value<T> with the type named here, on services built from the
// parent with no inputs set.
TEST_F(MemoryTest, NewServicesHoldTheirDefaultsWithExactTypes)
{
    MemoryRead read(*parent);
    EXPECT_EQ(value<std::string>(read, serviceKeys::ServiceType), "MemoryRead");
    EXPECT_EQ(value<unsigned int>(read, serviceKeys::InputAddress), 0u);
    EXPECT_EQ(value<unsigned char>(read, serviceKeys::InputNumber), 1);

    MemoryWrite write(*parent);
    EXPECT_EQ(value<std::string>(write, serviceKeys::ServiceType), "MemoryWrite");
    EXPECT_EQ(value<unsigned int>(write, serviceKeys::InputAddress), 0u);
    // The write's default data is one zero byte, which passes the count check (min 1); the check
    // table below shows that empty data is refused.
    EXPECT_EQ(value<Bytes>(write, serviceKeys::InputData), Bytes{0x00});
    // By default the read-back is on, the device's verify mode is off, the answer's data is
    // compared, and the data is not secret.
    EXPECT_TRUE(value<bool>(write, serviceKeys::InputVerifyPrincipleWritting));
    EXPECT_FALSE(value<bool>(write, serviceKeys::InputDeviceSupportsVerifyMode));
    EXPECT_TRUE(value<bool>(write, serviceKeys::InputVerifyResponseData));
    EXPECT_FALSE(value<bool>(write, serviceKeys::InputSecretData));

    // Both services share the output keys, so one loop over the Service base checks them all:
    // address 0, count 0 and empty data before any call.
    for (const vormek::services::Service* service : {static_cast<vormek::services::Service*>(&read),
                                                     static_cast<vormek::services::Service*>(&write)}) {
        EXPECT_EQ(value<unsigned int>(*service, serviceKeys::OutputAddress), 0u);
        EXPECT_EQ(value<unsigned char>(*service, serviceKeys::OutputNumber), 0);
        EXPECT_TRUE(value<Bytes>(*service, serviceKeys::OutputData).empty());
    }
}

// A child service takes the parent's port, target address, connection mode, timeout and the inputs
// set on the parent.
TEST_F(MemoryTest, ChildServiceRunsOnTheParentsPortWithItsInputs)
{
    parent->setIndividualAddress(0x1205);
    parent->setConnectionOriented(true);
    parent->setProperty(serviceKeys::InputTimeout, 300U);
    parent->setProperty(serviceKeys::InputAddress, 0x4000U);
    parent->setProperty(serviceKeys::InputSecretData, true);

    MemoryWrite write(*parent);
    EXPECT_EQ(write.servicePortPtr(), manager->getServicePort());
    // The service type stays the child's own even though the parent has one.
    EXPECT_EQ(value<std::string>(write, serviceKeys::ServiceType), "MemoryWrite");
    EXPECT_EQ(write.getIndividualAddress(), 0x1205);
    EXPECT_TRUE(write.isConnectionOriented());
    EXPECT_EQ(write.getTimeout(), 300u);
    EXPECT_EQ(value<unsigned int>(write, serviceKeys::InputAddress), 0x4000u);
    // InputData was not set on the parent, so the write keeps its own default of one zero byte.
    EXPECT_EQ(value<Bytes>(write, serviceKeys::InputData), Bytes{0x00});
    EXPECT_TRUE(value<bool>(write, serviceKeys::InputSecretData));
}

// One row of the check table: the count is the read's number and also the size of the write's
// data.
struct CheckCase
{
    unsigned short maxApduLength;
    unsigned int address;
    std::size_t count;
    std::string readMessage;   // empty: the check passes
    std::string writeMessage;  // empty: the check passes
};

TEST_F(MemoryTest, ChecksOfAddressAndCountAgainstTheUsableApdu)
{
    // The usable count is the APDU length less 3 (15 gives 12, 40 gives 37), but at most 63: 254
    // gives 63, not 251. Addresses above 0xFFFF are refused, and an APDU length below 15 fails
    // with a message that has no service name in it.
    const CheckCase cases[] = {
        {15, 0, 12, "", ""},
        {15, 0, 13, "MemoryRead: input.Number (number=13, min=1 max=12)",
         "MemoryWrite: input.Data (data.size=13, min=1 max=12)"},
        {15, 0, 0, "MemoryRead: input.Number (number=0, min=1 max=12)",
         "MemoryWrite: input.Data (data.size=0, min=1 max=12)"},
        {40, 0, 37, "", ""},
        {40, 0, 38, "MemoryRead: input.Number (number=38, min=1 max=37)",
         "MemoryWrite: input.Data (data.size=38, min=1 max=37)"},
        {254, 0, 63, "", ""},
        {254, 0, 64, "MemoryRead: input.Number (number=64, min=1 max=63)",
         "MemoryWrite: input.Data (data.size=64, min=1 max=63)"},
        {15, 0xFFFF, 1, "", ""},
        {15, 0x10000, 1, "MemoryRead: input.Address is too large (address=65536, max=65535)",
         "MemoryWrite: input.Address is too large (address=65536, max=65535)"},
        {14, 0, 1, "input.MaxApduLength (valid range = 15 - 254)", "input.MaxApduLength (valid range = 15 - 254)"},
    };
    // Fresh services for each row, so no setting from an earlier row carries over.
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "apdu " << c.maxApduLength << " address " << c.address << " count "
                                        << c.count);
        MemoryRead read(*parent);
        read.setMaxApduLength(c.maxApduLength);
        read.setProperty(serviceKeys::InputAddress, c.address);
        // The number input is a byte; every count in the table fits in one.
        read.setProperty(serviceKeys::InputNumber, static_cast<unsigned char>(c.count));
        MemoryWrite write(*parent);
        write.setMaxApduLength(c.maxApduLength);
        write.setProperty(serviceKeys::InputAddress, c.address);
        // Count 0 gives empty data here, which the write refuses just as the read refuses number
        // 0.
        write.setProperty(serviceKeys::InputData, Bytes(c.count, 0x5A));

        // Each service is paired with its expected message, so one loop checks both.
        const std::pair<vormek::services::Service*, std::string> runs[] = {{&read, c.readMessage},
                                                                          {&write, c.writeMessage}};
        for (const auto& [service, message] : runs) {
            // check() alone validates the inputs without sending; a refusal is
            // InvalidInputParameterException with code 0x2005 and the message behind a fixed
            // prefix.
            if (message.empty())
                EXPECT_NO_THROW(service->check());
            else
                expectServiceFailure<InvalidInputParameterException>([service = service] { service->check(); }, 0x2005,
                                                                     "Invalid input parameter: " + message);
        }
    }
}

// Inputs that are refused by call() stop it before any telegram: the module's journal stays empty
// across all three calls.
TEST_F(MemoryTest, RefusedInputsSendNothingAndAreRecorded)
{
    MemoryRead read(*parent);
    // 0x10000 is one past the largest address, the same limit as in the check table.
    expectServiceFailure<InvalidInputParameterException>([&] { read.call(Target, 0x10000, 1); }, 0x2005,
                                                         "Invalid input parameter: MemoryRead: input.Address is too large "
                                                         "(address=65536, max=65535)");
    // The refusal is also stored in "service.error_code".
    EXPECT_EQ(errorCode(read), 0x2005u);

    MemoryWrite write(*parent);
    // max=12 matches the 15-byte row of the table for the parent's APDU length.
    expectServiceFailure<InvalidInputParameterException>(
        [&] { write.call(Target, Block, Bytes(), false, true); }, 0x2005,
        "Invalid input parameter: MemoryWrite: input.Data (data.size=0, "
        "min=1 max=12)");
    // Individual address 0 is refused as a target.
    expectServiceFailure<InvalidInputParameterException>([&] { write.call(0, Block, Bytes{1}, false, true); }, 0x2005,
                                                         "Invalid input parameter: input.IndividualAddress");

    EXPECT_TRUE(module.getJournal().empty());
}

}  // namespace
}  // namespace talvo::test::memory
