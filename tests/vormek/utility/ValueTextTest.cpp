/*
 * Tests the value-to-text helpers and the logger setup declared in LoggerFormatter.h.
 * valueToString renders a Var by its stored type. Its hex and decimal flags change the output only
 * for unsigned char, unsigned short and unsigned int; other types ignore them. Byte and word
 * arrays become upper-case hex separated by single blanks. A fixture saves the root logger's
 * channel and level before each logger test and restores them after, so installing a formatting
 * channel leaves no global change behind.
 */
#include "utility/LoggerFormatter.h"

#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/PatternFormatter.h>
#include <Poco/Timestamp.h>

#include <gtest/gtest.h>

using Poco::Dynamic::Var;
using vormek::utility::bytesToHexString;
using vormek::utility::valueToString;
using vormek::utility::wordsToHexString;

namespace {

// A type Var has no text conversion for; valueToString renders it as "?".
struct NoTextConversion {
    int field = 0;
};

struct ValueTextCase {
    const char* name;
    Var value;
    bool withHex;
    bool withDecimal;
    std::string expected;
};

TEST(ValueTextTest, TextOfEveryStoredType)
{
    using Bytes = std::vector<unsigned char>;
    using Words = std::vector<unsigned short>;
    // Hex width follows the type: two digits for unsigned char, four for unsigned short, eight for
    // unsigned int (1 gives 0x00000001). With both flags the form is "decimal = hex", and with
    // neither flag the text is empty.
    const std::vector<ValueTextCase> cases = {
        {"empty, no flags", Var(), false, false, "is empty"},
        {"empty, both flags", Var(), true, true, "is empty"},
        {"bool", Var(true), true, true, "true"},
        {"uchar both", Var(static_cast<unsigned char>(10)), true, true, "10 = 0x0A"},
        {"uchar hex", Var(static_cast<unsigned char>(255)), true, false, "0xFF"},
        {"uchar decimal", Var(static_cast<unsigned char>(7)), false, true, "7"},
        {"uchar no flags", Var(static_cast<unsigned char>(7)), false, false, ""},
        {"ushort both", Var(static_cast<unsigned short>(4660)), true, true, "4660 = 0x1234"},
        {"ushort hex", Var(static_cast<unsigned short>(4660)), true, false, "0x1234"},
        {"ushort decimal", Var(static_cast<unsigned short>(4660)), false, true, "4660"},
        {"uint both", Var(1u), true, true, "1 = 0x00000001"},
        {"uint max hex", Var(0xFFFFFFFFu), true, false, "0xFFFFFFFF"},
        {"uint no flags", Var(1u), false, false, ""},
        {"bytes ignore flags", Var(Bytes{0x01, 0xAB}), false, false, "01 AB"},
        {"empty bytes", Var(Bytes{}), true, true, ""},
        {"words", Var(Words{0x1234, 0x00AB}), true, true, "1234 00AB"},
        {"empty words", Var(Words{}), true, true, ""},
        {"int ignores flags", Var(42), true, true, "42"},
        {"negative int", Var(-5), true, true, "-5"},
        {"unsigned long long", Var(static_cast<unsigned long long>(5)), true, true, "5"},
        {"text", Var(std::string("knx.usb")), true, true, "knx.usb"},
        {"double", Var(1.5), true, true, "1.5"},
        {"time stamp", Var(Poco::Timestamp(0)), true, true, "1970-01-01T00:00:00Z"},
        {"uint list", Var(std::vector<unsigned int>{1, 2}), true, true, "[ 1, 2 ]"},
        {"no text conversion", Var(NoTextConversion{}), true, true, "?"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueToString(c.value, c.withHex, c.withDecimal), c.expected);
    }
}

TEST(ValueTextTest, HexTextsSeparateWithSingleBlanks)
{
    const unsigned char bytes[] = {0x11, 0x0A, 0xFF};
    EXPECT_EQ(bytesToHexString(bytes, 3), "11 0A FF");
    EXPECT_EQ(bytesToHexString(bytes, 1), "11");
    // A count of zero gives an empty string, with no stray blank.
    EXPECT_EQ(bytesToHexString(bytes, 0), "");
    EXPECT_EQ(bytesToHexString(std::vector<unsigned char>{0x11, 0x0A, 0xFF}), "11 0A FF");
    EXPECT_EQ(bytesToHexString(std::vector<unsigned char>{}), "");

    const unsigned short words[] = {0x0001, 0xBEEF};
    EXPECT_EQ(wordsToHexString(words, 2), "0001 BEEF");
    EXPECT_EQ(wordsToHexString(words, 0), "");
}

// Records the formatted lines a formatting channel hands on.
class RecordingChannel : public Poco::Channel
{
public:
    // The text that arrives here has already been formatted by the pattern, so it is the whole
    // output line.
    void log(const Poco::Message& message) override { lines.push_back(message.getText()); }
    std::vector<std::string> lines;
};

class LoggerSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root channel and level are global, and the tests below replace them.
        previousChannel_ = Poco::Logger::root().getChannel();
        previousLevel_ = Poco::Logger::root().getLevel();
    }
    void TearDown() override
    {
        // Poco applies setChannel with an empty name to the root and every logger under it,
        // undoing the setup for loggers created by the tests.
        Poco::Logger::setChannel("", previousChannel_);
        Poco::Logger::root().setLevel(previousLevel_);
    }

private:
    Poco::Channel::Ptr previousChannel_;
    int previousLevel_ = 0;
};

TEST_F(LoggerSetupTest, FormattingChannelReachesLoggersThatExistAlready)
{
    Poco::Logger& existing = Poco::Logger::get("vormek.utility.LoggerSetupTest");
    Poco::AutoPtr<RecordingChannel> recorder(new RecordingChannel);

    // %q is the priority letter, %s the logger name and %t the text. The root logger's name is
    // empty, hence "[]".
    vormek::utility::setupFormattingChannel("%q [%s] %t", recorder);
    // This logger existed before the setup and still writes to the new channel.
    existing.error("first");
    Poco::Logger::root().error("second");

    EXPECT_EQ(recorder->lines, (std::vector<std::string>{"E [vormek.utility.LoggerSetupTest] first", "E [] second"}));
    auto* formatting = dynamic_cast<Poco::FormattingChannel*>(Poco::Logger::root().getChannel().get());
    ASSERT_NE(formatting, nullptr);
    // The formatter is set to render times in local time.
    EXPECT_EQ(formatting->getFormatter()->getProperty("times"), "local");
}

TEST_F(LoggerSetupTest, ConsoleLoggerUsesDefaultPatternAndAnnouncesItself)
{
    Poco::Logger::root().setLevel(Poco::Message::PRIO_INFORMATION);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // An empty pattern selects the default pattern checked below.
    vormek::utility::startConsoleLogger("");
    // Both streams are captured, so the check does not depend on which one the console channel
    // writes to.
    const std::string written = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();

    EXPECT_NE(written.find("I [] Console Logger Started"), std::string::npos) << written;
    auto* formatting = dynamic_cast<Poco::FormattingChannel*>(Poco::Logger::root().getChannel().get());
    ASSERT_NE(formatting, nullptr);
    EXPECT_EQ(formatting->getFormatter()->getProperty("pattern"), "%Y-%m-%d %H:%M:%S.%i %q [%s] %t");
}

TEST_F(LoggerSetupTest, ConsoleLoggerStaysSilentBelowInformationLevel)
{
    // Above information priority, the start announcement is filtered out and nothing is written.
    Poco::Logger::root().setLevel(Poco::Message::PRIO_ERROR);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    vormek::utility::startConsoleLogger("%t");
    const std::string written = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    EXPECT_EQ(written, "");
}

} // namespace
