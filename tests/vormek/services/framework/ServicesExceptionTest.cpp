/*
 * Tests for the services exception family: each class's code, name, class name and display text.
 * They also check that clone and rethrow keep the dynamic type. throwOnReturnCode is expected to
 * map device return codes 0xF1 to 0xFE onto their own negative-response classes, coded 0x20A0 plus
 * the low nibble. Code 0 throws nothing, and any other code throws the plain
 * NegativeResponseException. A final check confirms that these classes are not caught by the
 * access layer's handlers.
 */
#include "access/core/Exception.h"
#include "services/ServicesException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace services = vormek::services;

namespace {

// One expected exception: a function that throws it default-constructed, and the code, name and
// class name it must report.
struct ExceptionRow
{
    std::function<void()> raise;
    int code;
    std::string name;
    std::string className;
};

// The lambda captures nothing, so the row carries only the exception type through E.
template <typename E>
ExceptionRow row(int code, const std::string& name, const std::string& className)
{
    return {[] { throw E(); }, code, name, className};
}

}  // namespace

TEST(ServicesException, EveryClassHasItsCodeNameAndPlaceInTheFamily)
{
    using namespace services;
    // Some classes share a code (0x2003, 0x2004) and differ only in name and class.
    const ExceptionRow rows[] = {
        row<ServicesException>(0x2000, "vormekServices exception", "ServicesException"),
        row<ServicePortNotSetException>(0x2002, "Service port not set", "ServicePortNotSetException"),
        row<OperationCancelledException>(0x2003, "Operation canceled", "OperationCancelledException"),
        row<CancelledAfterWriteException>(0x2003, "Operation canceled, the write may have reached the device",
                                          "CancelledAfterWriteException"),
        row<NoResponseFromDeviceException>(0x2004, "No response from device", "NoResponseFromDeviceException"),
        row<NegativeConfirmException>(0x2004, "No response from device (received negative L_Data.con)",
                                      "NegativeConfirmException"),
        row<ResponseTimeoutException>(0x2004, "No response from device", "ResponseTimeoutException"),
        row<InvalidInputParameterException>(0x2005, "Invalid input parameter", "InvalidInputParameterException"),
        row<DeviceErrorException>(0x2006, "Device error", "DeviceErrorException"),
        row<NoDeviceInProgModeException>(0x2009, "No device in programming mode", "NoDeviceInProgModeException"),
        row<MoreDevicesInProgModeException>(0x200A, "More than one device in programming mode",
                                            "MoreDevicesInProgModeException"),
        row<AccessPortNotSetException>(0x200D, "Access port not set", "AccessPortNotSetException"),
        row<NegativeResponseException>(0x200E, "Negative Response", "NegativeResponseException"),
        row<DisconnectedException>(0x2010, "Connection Disconnected", "DisconnectedException"),
        row<NegativeResponseDeviceProtectedException>(
            0x2020, "NegativeResponse: The device is protected and no valid key is known",
            "NegativeResponseDeviceProtectedException"),
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.className);
        try {
            r.raise();
            FAIL() << "nothing thrown";
        } catch (const services::ServicesException& e) {
            EXPECT_EQ(e.code(), r.code);
            EXPECT_EQ(std::string(e.name()), r.name);
            EXPECT_EQ(std::string(e.what()), r.name);
            // className only needs to contain the expected class name, not equal it.
            EXPECT_NE(std::string(e.className()).find(r.className), std::string::npos);
            EXPECT_EQ(e.displayText(), r.name);
            // clone returns an owning Poco::Exception pointer; the typeid check shows the copy
            // keeps the most-derived type.
            std::unique_ptr<Poco::Exception> copy(e.clone());
            EXPECT_EQ(typeid(*copy), typeid(e));
        }
    }
}

TEST(ServicesException, ReturnCodeMapThrowsTheNegativeResponseOfEachCode)
{
    // Indexed by returnCode - 0xF1: fourteen names for 0xF1 through 0xFE.
    const char* const names[] = {"Memory error",      "Command invalid",  "Command impossible",
                                 "Device capabilities", "Data overflow",  "Out of MinRange",
                                 "Out of MaxRange",   "Void data",        "Temporarily not available",
                                 "Write only",        "Read only",        "Access denied",
                                 "Void address",      "Data type conflict"};
    for (unsigned int returnCode = 0xF1; returnCode <= 0xFE; ++returnCode) {
        SCOPED_TRACE(returnCode);
        try {
            services::throwOnReturnCode(static_cast<unsigned char>(returnCode));
            FAIL() << "nothing thrown";
        } catch (const services::NegativeResponseException& e) {
            // For example, 0xF4 gives 0x20A0 + 4 = 0x20A4 and the name at index 3, "Device
            // capabilities".
            EXPECT_EQ(e.code(), static_cast<int>(0x20A0 + (returnCode & 0x0F)));
            EXPECT_EQ(e.displayText(), std::string("NegativeResponse: ") + names[returnCode - 0xF1]);
            // The message is empty, so the "NegativeResponse: " prefix belongs to the name itself.
            EXPECT_TRUE(e.message().empty());
        }
    }
    EXPECT_NO_THROW(services::throwOnReturnCode(0x00));
    // 0xF0 and 0xFF lie just outside the mapped range and fall to the generic class.
    for (const unsigned char other : {0x01, 0x60, 0xF0, 0xFF}) {
        try {
            services::throwOnReturnCode(other);
            FAIL() << "nothing thrown for " << int(other);
        } catch (const services::NegativeResponseException& e) {
            // The exact generic class, not one of the mapped subclasses.
            EXPECT_EQ(typeid(e), typeid(services::NegativeResponseException));
            EXPECT_EQ(e.code(), 0x200E);
            EXPECT_EQ(e.displayText(), "Negative Response");
        }
    }
}

// The access-layer handler comes first, so if the two families shared that base, the FAIL would
// trigger.
TEST(ServicesException, ReturnCodeClassesAreNotTheAccessLayerOnes)
{
    try {
        services::throwOnReturnCode(0xF4);
    } catch (const vormek::access::NegativeResponseException&) {
        FAIL() << "the access family caught a services exception";
    } catch (const services::NegativeResponseLengthExceedsMaxApduException& e) {
        EXPECT_EQ(e.code(), 0x20A4);
    }
}

// displayText is the name, ": ", then the message as given; a message that starts with a space
// yields two spaces.
TEST(ServicesException, DisplayTextJoinsNameAndMessage)
{
    EXPECT_EQ(services::InvalidInputParameterException("input.PropertyId").displayText(),
              "Invalid input parameter: input.PropertyId");
    EXPECT_EQ(services::InvalidInputParameterException("input.PropertyId").code(), 0x2005);
    EXPECT_EQ(services::NegativeResponseException(" (e.g. Memory access denied)").displayText(),
              "Negative Response:  (e.g. Memory access denied)");
}

// rethrow through a base reference throws the most-derived type; the catch also shows
// ResponseTimeoutException derives from NoResponseFromDeviceException.
TEST(ServicesException, RethrowKeepsTheDynamicType)
{
    const services::ResponseTimeoutException timeout;
    const services::ServicesException& held = timeout;
    try {
        held.rethrow();
    } catch (const services::NoResponseFromDeviceException& e) {
        EXPECT_EQ(typeid(e), typeid(services::ResponseTimeoutException));
        EXPECT_EQ(e.code(), 0x2004);
    }
}
