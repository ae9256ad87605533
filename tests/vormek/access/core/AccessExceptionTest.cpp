// The access exception family: codes, display texts, the class tree as handlers see it, copies,
// and the two mappers from KNXnet/IP status bytes and device return codes.
#include "access/core/Exception.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Net/NetException.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace vormek::access;

namespace {

// Which intermediate base catches a class. Port means neither KnxNetIpException nor
// NegativeResponseException, only AccessPortException.
enum class Family
{
    Port,
    KnxNetIp,
    NegativeResponse,
};

// One expected row: class name, code, the text that name(), what() and displayText() give, and the
// family. The two closures throw the concrete type, so the loop can throw each class without
// naming it.
struct ExceptionClass
{
    std::string name;
    int code;
    std::string text;
    Family family;
    std::function<void()> throwDefault;
    std::function<void(const std::string&)> throwWithMessage;
};

template <typename E>
ExceptionClass entry(const char* name, int code, const char* text, Family family)
{
    // Captureless lambdas. E must be default-constructible and constructible from a message
    // string.
    return {name, code, text, family, [] { throw E(); }, [](const std::string& message) { throw E(message); }};
}

const std::vector<ExceptionClass>& allClasses()
{
    // Built once, on the first call. The bases are included with their own families:
    // AccessPortException as Port, KnxNetIpException (code 0) as KnxNetIp,
    // NegativeResponseException as NegativeResponse. NoMoreConnectionsException and
    // DeviceManagementAlreadyOpenException share 0x1011.
    static const std::vector<ExceptionClass> classes{
        entry<AccessPortException>("AccessPortException", 0x1000, "vormekAccess exception", Family::Port),
        entry<PortOpenException>("PortOpenException", 0x1002, "The port is not open", Family::Port),
        entry<UnsupportedPortTypeException>("UnsupportedPortTypeException", 0x1003, "The port type is not supported", Family::Port),
        entry<UnsupportedProtocolException>("UnsupportedProtocolException", 0x1004, "The protocol is not supported", Family::Port),
        entry<UnsupportedLayerException>("UnsupportedLayerException", 0x1005, "The layer is not supported", Family::Port),
        entry<ProtocolWriteValidationException>("ProtocolWriteValidationException", 0x1006, "Protocol write validation failed",
                                                Family::Port),
        entry<UnsupportedLocalDeviceMgmtPropertyException>("UnsupportedLocalDeviceMgmtPropertyException", 0x1007,
                                                           "The local device management property is not supported",
                                                           Family::Port),
        entry<WriteLocalDeviceMgmtException>("WriteLocalDeviceMgmtException", 0x1008, "Write local device management failed",
                                             Family::Port),
        entry<NoResponseLocalDeviceException>("NoResponseLocalDeviceException", 0x1009, "No response from local device",
                                              Family::Port),
        entry<LDataConfirmTimeoutException>("LDataConfirmTimeoutException", 0x100A, "L_Data.con timeout", Family::Port),
        entry<KnxNetIpException>("KnxNetIpException", 0, "KNXnet/IP exception", Family::KnxNetIp),
        entry<InvalidTelegramException>("InvalidTelegramException", 0x1016, "Invalid Telegram", Family::Port),
        entry<TelegramTimeoutException>("TelegramTimeoutException", 0x1017, "Telegram timeout", Family::Port),
        entry<PortClosedException>("PortClosedException", 0x1018, "The port closed", Family::Port),
        entry<CorruptStreamException>("CorruptStreamException", 0x1019, "Corrupt KNXnet/IP stream", Family::Port),
        entry<SendAbandonedException>("SendAbandonedException", 0x101B, "The sender gave up the confirmation wait",
                                      Family::Port),
        entry<NoPreferredProtocolFoundException>("NoPreferredProtocolFoundException", 0x1023, "No preferred protocol found",
                                                 Family::Port),
        entry<NoPreferredLayerFoundException>("NoPreferredLayerFoundException", 0x1024, "No preferred layer found", Family::Port),
        entry<ProtocolNotSetException>("ProtocolNotSetException", 0x1025, "The protocol is not set", Family::Port),
        entry<LRawConfirmTimeoutException>("LRawConfirmTimeoutException", 0x10F0, "L_Raw.con timeout", Family::Port),
        entry<NegativeResponseException>("NegativeResponseException", 0x1100, "Negative Response", Family::NegativeResponse),

        entry<HostProtocolTypeException>("HostProtocolTypeException", 0x100C, "The requested host protocol is not supported",
                                         Family::KnxNetIp),
        entry<VersionNotSupportedException>("VersionNotSupportedException", 0x100D,
                                            "The requested protocol version is not supported", Family::KnxNetIp),
        entry<SequenceNumberException>("SequenceNumberException", 0x100E, "The received sequence number is out of order",
                                       Family::KnxNetIp),
        entry<AnyErrorException>("AnyErrorException", 0x100B,
                                 "Any further undefined, possibly implementation specific error has occurred", Family::KnxNetIp),
        entry<ConnectionIdException>("ConnectionIdException", 0x1013,
                                     "The device cannot find an active data connection with the specified ID", Family::KnxNetIp),
        entry<ConnectionTypeException>("ConnectionTypeException", 0x100F, "The device does not support the requested connection type",
                                       Family::KnxNetIp),
        entry<ConnectionOptionException>("ConnectionOptionException", 0x1010,
                                         "The device does not support one or more requested connection options", Family::KnxNetIp),
        entry<NoMoreConnectionsException>("NoMoreConnectionsException", 0x1011, "Device can not open any more connections",
                                          Family::KnxNetIp),
        entry<NoMoreUniqueConnectionsException>("NoMoreUniqueConnectionsException", 0x1027,
                                                "Device has no more now unique additional addresses", Family::KnxNetIp),
        entry<DataConnectionException>("DataConnectionException", 0x1014,
                                       "The device detects an error concerning the data connection with the specified ID",
                                       Family::KnxNetIp),
        entry<KnxConnectionException>("KnxConnectionException", 0x1015, "No connection to the KNX bus", Family::KnxNetIp),
        entry<AuthorisationErrorException>("AuthorisationErrorException", 0x1028,
                                           "The client is not authorized to use the requested individual address", Family::KnxNetIp),
        entry<TunnelingLayerException>("TunnelingLayerException", 0x1012, "The device does not support the requested tunneling layer",
                                       Family::KnxNetIp),
        entry<TunnellingAddressException>("TunnellingAddressException", 0x1029,
                                          "The requested individual address is not a tunneling individual address", Family::KnxNetIp),
        entry<ConnectionInUseException>("ConnectionInUseException", 0x102A, "The requested individual address is in use",
                                        Family::KnxNetIp),
        entry<DeviceManagementAlreadyOpenException>("DeviceManagementAlreadyOpenException", 0x1011,
                                                    "Device management connection already used by other client", Family::KnxNetIp),
        entry<RefusedRepetitionException>("RefusedRepetitionException", 0x101A,
                                          "The KNXnet/IP server refused the repetition of a request whose first "
                                          "sending may have taken effect",
                                          Family::KnxNetIp),

        entry<NegativeResponseMemoryErrorException>("NegativeResponseMemoryErrorException", 0x1101, "NegativeResponse: Memory error",
                                                    Family::NegativeResponse),
        entry<NegativeResponseCommandInvalidException>("NegativeResponseCommandInvalidException", 0x1102,
                                                       "NegativeResponse: Command invalid", Family::NegativeResponse),
        entry<NegativeResponseCommandImpossibleException>("NegativeResponseCommandImpossibleException", 0x1103,
                                                          "NegativeResponse: Command impossible", Family::NegativeResponse),
        entry<NegativeResponseLengthExceedsMaxApduException>("NegativeResponseLengthExceedsMaxApduException", 0x1104,
                                                             "NegativeResponse: Device capabilities", Family::NegativeResponse),
        entry<NegativeResponseDataOverflowException>("NegativeResponseDataOverflowException", 0x1105,
                                                     "NegativeResponse: Data overflow", Family::NegativeResponse),
        entry<NegativeResponseDataMinException>("NegativeResponseDataMinException", 0x1106, "NegativeResponse: Out of MinRange",
                                                Family::NegativeResponse),
        entry<NegativeResponseDataMaxException>("NegativeResponseDataMaxException", 0x1107, "NegativeResponse: Out of MaxRange",
                                                Family::NegativeResponse),
        entry<NegativeResponseDataVoidException>("NegativeResponseDataVoidException", 0x1108, "NegativeResponse: Void data",
                                                 Family::NegativeResponse),
        entry<NegativeResponseTemporarilyNotAvailableException>("NegativeResponseTemporarilyNotAvailableException", 0x1109,
                                                                "NegativeResponse: Temporarily not available",
                                                                Family::NegativeResponse),
        entry<NegativeResponseAccessWriteOnlyException>("NegativeResponseAccessWriteOnlyException", 0x110A,
                                                        "NegativeResponse: Write only", Family::NegativeResponse),
        entry<NegativeResponseAccessReadOnlyException>("NegativeResponseAccessReadOnlyException", 0x110B,
                                                       "NegativeResponse: Read only", Family::NegativeResponse),
        entry<NegativeResponseAccessDeniedException>("NegativeResponseAccessDeniedException", 0x110C,
                                                     "NegativeResponse: Access denied", Family::NegativeResponse),
        entry<NegativeResponseAddressVoidException>("NegativeResponseAddressVoidException", 0x110D,
                                                    "NegativeResponse: Void address", Family::NegativeResponse),
        entry<NegativeResponseDataTypeConflictException>("NegativeResponseDataTypeConflictException", 0x110E,
                                                         "NegativeResponse: Data type conflict", Family::NegativeResponse),
    };
    return classes;
}

// What a handler for the named base catches of a throw.
template <typename Base>
bool caughtAs(const std::function<void()>& throwIt)
{
    // True only when a handler for Base takes the throw. Any other exception is swallowed and
    // gives false, and a closure that throws nothing also gives false.
    try {
        throwIt();
    } catch (const Base&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

}  // namespace

TEST(AccessException, EveryClassWithItsCodeTextAndBase)
{
    // The loop below checks exactly the 52 classes this count names.
    ASSERT_EQ(allClasses().size(), 52u);
    for (const ExceptionClass& entry : allClasses()) {
        SCOPED_TRACE(entry.name);
        try {
            // If a class throws nothing, FAIL ends the test.
            entry.throwDefault();
            FAIL();
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.code(), entry.code);
            EXPECT_EQ(e.name(), entry.text);
            // Without a message, what() and displayText() are the text alone.
            EXPECT_EQ(std::string(e.what()), entry.text);
            EXPECT_EQ(e.displayText(), entry.text);
            // Checks containment rather than equality, so a qualified or decorated class name
            // still matches.
            EXPECT_NE(std::string(e.className()).find(entry.name), std::string::npos);
        }
        try {
            entry.throwWithMessage("detail");
            FAIL();
        } catch (const Poco::Exception& e) {
            // With a message, the display text is the text, a colon and the message; the code
            // stays the class's own.
            EXPECT_EQ(e.displayText(), entry.text + ": detail");
            EXPECT_EQ(e.code(), entry.code);
        }
        // Every class is an AccessPortException. Membership in the other two bases must match the
        // family exactly, so a class under the wrong base fails either way.
        EXPECT_TRUE(caughtAs<AccessPortException>(entry.throwDefault));
        EXPECT_EQ(caughtAs<KnxNetIpException>(entry.throwDefault), entry.family == Family::KnxNetIp);
        EXPECT_EQ(caughtAs<NegativeResponseException>(entry.throwDefault), entry.family == Family::NegativeResponse);
    }
}

TEST(AccessException, DeviceManagementAlreadyOpenIsANoMoreConnections)
{
    // The inheritance runs one way only: DeviceManagementAlreadyOpenException is a
    // NoMoreConnectionsException, not the reverse, and both carry 0x1011.
    EXPECT_TRUE(caughtAs<NoMoreConnectionsException>([] { throw DeviceManagementAlreadyOpenException(); }));
    EXPECT_FALSE(caughtAs<DeviceManagementAlreadyOpenException>([] { throw NoMoreConnectionsException(); }));
    EXPECT_EQ(DeviceManagementAlreadyOpenException().code(), NoMoreConnectionsException().code());
}

TEST(AccessException, CloneAndRethrowKeepTheDynamicType)
{
    const NegativeResponseDataVoidException original("no data");
    // Cloned through a Poco::Exception reference, the copy keeps the derived dynamic type, code
    // 0x1108 and the message; rethrow throws that derived type, not the base.
    std::unique_ptr<Poco::Exception> copy(static_cast<const Poco::Exception&>(original).clone());
    EXPECT_EQ(typeid(*copy), typeid(NegativeResponseDataVoidException));
    EXPECT_EQ(copy->code(), 0x1108);
    EXPECT_EQ(copy->message(), "no data");
    EXPECT_TRUE(caughtAs<NegativeResponseDataVoidException>([&] { copy->rethrow(); }));

    // A code passed to the constructor replaces the class's default code.
    const PortOpenException custom("custom code", 0x4242);
    EXPECT_EQ(custom.code(), 0x4242);
}

TEST(AccessException, KnxNetIpStatusMapper)
{
    // Status 0 throws nothing.
    EXPECT_NO_THROW(throwKnxNetIpStatusException(0x00));
    struct Mapping
    {
        unsigned char status;
        int code;
    };
    // Each known status maps to its class's code with an empty message. For example, 0x27 gives
    // 0x1015, the code of KnxConnectionException in the table.
    for (const Mapping& mapping : std::initializer_list<Mapping>{{0x01, 0x100C},
                                                                 {0x02, 0x100D},
                                                                 {0x04, 0x100E},
                                                                 {0x0F, 0x100B},
                                                                 {0x21, 0x1013},
                                                                 {0x22, 0x100F},
                                                                 {0x23, 0x1010},
                                                                 {0x24, 0x1011},
                                                                 {0x25, 0x1027},
                                                                 {0x26, 0x1014},
                                                                 {0x27, 0x1015},
                                                                 {0x28, 0x1028},
                                                                 {0x29, 0x1012},
                                                                 {0x2D, 0x1029},
                                                                 {0x2E, 0x102A}}) {
        try {
            throwKnxNetIpStatusException(mapping.status);
            FAIL() << int(mapping.status);
        } catch (const KnxNetIpException& e) {
            EXPECT_EQ(e.code(), mapping.code) << int(mapping.status);
            EXPECT_TRUE(e.message().empty());
        }
    }
    EXPECT_TRUE(caughtAs<KnxConnectionException>([] { throwKnxNetIpStatusException(0x27); }));
    EXPECT_TRUE(caughtAs<NoMoreConnectionsException>([] { throwKnxNetIpStatusException(0x24); }));
    // 0x24 maps to NoMoreConnectionsException itself, not to its derived
    // DeviceManagementAlreadyOpenException, even though both share a code.
    EXPECT_FALSE(caughtAs<DeviceManagementAlreadyOpenException>([] { throwKnxNetIpStatusException(0x24); }));
}

TEST(AccessException, UnknownKnxNetIpStatusIsLoggedAndCarriedAsTheCode)
{
    // Captures warnings and above from the mappers' logger.
    const talvo::test::LogCapture log("knx.access.Exception", Poco::Message::PRIO_WARNING);
    // Statuses without a class of their own, each with the hex spelling expected in the display
    // text.
    const std::pair<unsigned char, const char*> statuses[] = {{0x03, "0x03"}, {0x2A, "0x2A"}, {0xFF, "0xFF"}};
    for (const auto& [status, value] : statuses) {
        try {
            throwKnxNetIpStatusException(status);
            FAIL();
        } catch (const KnxNetIpException& e) {
            // Unknown statuses throw the base KnxNetIpException itself. The code is the raw status
            // (0x2A gives 42), and the message spells the status in two uppercase hex digits.
            EXPECT_EQ(typeid(e), typeid(KnxNetIpException));
            EXPECT_EQ(e.code(), status);
            EXPECT_EQ(e.displayText(), std::string("KNXnet/IP exception: Unknown KNXnet/IP status code ") + value);
        }
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    // The log line spells the status in decimal: 0x03 as 3, 0xFF as 255.
    EXPECT_EQ(lines[0].text, "Unknown KNXnet/IP status code 3");
    EXPECT_EQ(lines[0].priority, Poco::Message::PRIO_WARNING);
    EXPECT_EQ(lines[2].text, "Unknown KNXnet/IP status code 255");

    // Below the warning level nothing is formatted or logged.
    Poco::Logger::get("knx.access.Exception").setLevel(Poco::Message::PRIO_ERROR);
    // With the logger at error level, an unknown status still throws but adds no line, so the
    // count stays at three.
    EXPECT_THROW(throwKnxNetIpStatusException(0x03), KnxNetIpException);
    EXPECT_EQ(log.lines().size(), 3u);
}

// Only a port that was not open and a server's refusal of the only sending, whatever its status,
// say that nothing left the interface; told by the port's exception itself or by the one that the
// kernel's failure carries. A code alone tells nothing: a status without a class of its own is
// carried as its code, which a socket error's errno may equal.
TEST(AccessException, RefusedUnsentOnlyWhenNoCopyCanHaveLeft)
{
    struct Case
    {
        const char* name;
        std::function<void()> fail;
        bool refusedUnsent;
    };
    // Makes a closure that throws whatever the status mapper throws for s.
    const auto status = [](unsigned char s) { return [s] { throwKnxNetIpStatusException(s); }; };
    // The kernel's failure of a telegram that the port failed: the port's exception nested, its code.
    const auto carried = [](const Poco::Exception& port) {
        // The clone is held in a shared_ptr so the copyable std::function can keep it. The outer
        // Poco::Exception nests it and takes over its code.
        return [copy = std::shared_ptr<Poco::Exception>(port.clone())] {
            throw Poco::Exception("Layer: Link Layer Error: " + copy->displayText(), *copy, copy->code());
        };
    };
    // The expectations: a PortOpenException nesting a corrupt stream still counts as
    // refused-unsent, and a RefusedRepetitionException nesting a KNX connection refusal does not.
    // Through a plain Poco::Exception wrapper the nested class decides. The codes 0x1015 and 0x2A
    // without a nested access exception give false, as does a socket error whose errno is 0x27 or
    // 0x2A.
    const std::vector<Case> cases{
        {"port not open", [] { throw PortOpenException(); }, true},
        {"port not open, naming the end", [] { throw PortOpenException("gone", CorruptStreamException()); }, true},
        {"refused 0x27", status(0x27), true},
        {"refused 0x29", status(0x29), true},
        {"refused 0x0F", status(0x0F), true},
        {"refused 0x2E", status(0x2E), true},
        {"refused with a status of no class", status(0x2A), true},
        {"connect refused", [] { throw DeviceManagementAlreadyOpenException(); }, true},
        {"repetition refused", [] { throw RefusedRepetitionException("x", KnxConnectionException()); }, false},
        {"socket error", [] { throw Poco::Net::ConnectionRefusedException("127.0.0.1", 111); }, false},
        {"socket error with the errno of a status", [] { throw Poco::Net::NetException("send", 0x27); }, false},
        {"no acknowledge", [] { throw NoResponseLocalDeviceException(); }, false},
        {"no L_Data.con", [] { throw LDataConfirmTimeoutException(); }, false},
        {"port closed under the telegram", [] { throw PortClosedException(); }, false},
        {"corrupt stream", [] { throw CorruptStreamException(); }, false},
        {"carrying the port not open", carried(PortOpenException()), true},
        {"carrying refused 0x27", carried(KnxConnectionException()), true},
        {"carrying refused 0x2E", carried(ConnectionInUseException()), true},
        {"carrying a refusal with a status of no class", carried(KnxNetIpException("Unknown KNXnet/IP status code", 0x2A)),
         true},
        {"carrying a repetition refused", carried(RefusedRepetitionException("x", KnxConnectionException())), false},
        {"carrying a socket error", carried(Poco::Net::NetException("send", 0x2A)), false},
        {"carrying no acknowledge", carried(NoResponseLocalDeviceException()), false},
        {"carrying the port closed", carried(PortClosedException()), false},
        {"code of refused 0x27 alone", [] { throw Poco::Exception("Link Layer", 0x1015); }, false},
        {"code of a status of no class alone", [] { throw Poco::Exception("Link Layer", 0x2A); }, false},
    };
    // Uses ADD_FAILURE rather than FAIL, so a case that throws nothing is reported and the
    // remaining cases still run.
    for (const Case& c : cases) {
        try {
            c.fail();
            ADD_FAILURE() << c.name;
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(isRefusedUnsent(e), c.refusedUnsent) << c.name;
        }
    }
}

TEST(AccessException, NegativeResponseMapper)
{
    // Return code 0 throws nothing, whatever the message.
    EXPECT_NO_THROW(throwNegativeResponseException(0x00, "ignored"));
    // Return codes 0xF1 to 0xFE map to 0x1100 plus the return code minus 0xF0, so 0xF4 gives
    // 0x1104, the LengthExceedsMaxApdu class. The message is kept exactly as given.
    for (unsigned int returnCode = 0xF1; returnCode <= 0xFE; ++returnCode) {
        try {
            throwNegativeResponseException(static_cast<unsigned char>(returnCode), "Write feature failed (x)");
            FAIL();
        } catch (const NegativeResponseException& e) {
            EXPECT_EQ(e.code(), static_cast<int>(0x1100 + returnCode - 0xF0)) << returnCode;
            EXPECT_EQ(e.message(), "Write feature failed (x)");
        }
    }
    EXPECT_TRUE(caughtAs<NegativeResponseLengthExceedsMaxApduException>([] { throwNegativeResponseException(0xF4, "m"); }));
    // Codes outside that range, including 0xF0 and 0xFF at its edges, throw the base class with
    // code 0x1100, and the message follows its text in the display text.
    for (unsigned char returnCode : {0x01, 0x80, 0xF0, 0xFF}) {
        try {
            throwNegativeResponseException(returnCode, "message");
            FAIL();
        } catch (const NegativeResponseException& e) {
            EXPECT_EQ(typeid(e), typeid(NegativeResponseException));
            EXPECT_EQ(e.code(), 0x1100);
            EXPECT_EQ(e.displayText(), "Negative Response: message");
        }
    }
}
