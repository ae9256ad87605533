// Access keys are secrets: whatever the services log (at every level) or record as error text must
// never show a key, only levels and addresses.
#include "AuthorizeFixture.h"

#include "services/AuthorizeRequest.h"
#include "services/KeyWrite.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace talvo::test::authorize {
namespace {

using vormek::services::AuthorizeRequest;
using vormek::services::KeyWrite;

// Keeps the text of every message. The mutex guards the list because messages may be logged from
// any thread, and texts() returns a copy taken under the lock.
class CapturingChannel : public Poco::Channel
{
public:
    void log(const Poco::Message& message) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _texts.push_back(message.getText());
    }

    std::vector<std::string> texts() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _texts;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _texts;
};

// Sends every logger's messages, at every level, to one channel while it lives; restores after.
class EveryLoggerCapture
{
public:
    // Saves the level and channel of every logger that exists now, plus the root "". It then
    // points the root and all its descendants at the capture at trace level, the lowest priority,
    // so no message is filtered out.
    EveryLoggerCapture() : _channel(new CapturingChannel)
    {
        std::vector<std::string> names;
        Poco::Logger::names(names);
        names.emplace_back("");
        for (const std::string& name : names) {
            Poco::Logger& logger = Poco::Logger::get(name);
            _saved[name] = {logger.getLevel(), logger.getChannel()};
        }
        Poco::Logger::setChannel("", _channel);
        Poco::Logger::setLevel("", Poco::Message::PRIO_TRACE);
    }

    // Restores each logger's saved settings. A logger created while the capture lived has no entry
    // and gets the root's saved settings, which at("") always finds because the root was saved.
    ~EveryLoggerCapture()
    {
        std::vector<std::string> names;
        Poco::Logger::names(names);
        for (const std::string& name : names) {
            Poco::Logger& logger = Poco::Logger::get(name);
            const auto saved = _saved.find(name);
            auto [level, channel] = saved != _saved.end() ? saved->second : _saved.at("");
            logger.setLevel(level);
            logger.setChannel(channel);
        }
    }

    std::vector<std::string> texts() const { return _channel->texts(); }

private:
    Poco::AutoPtr<CapturingChannel> _channel;
    // Holding the saved channels as Channel::Ptr keeps them alive while they are replaced.
    std::map<std::string, std::pair<int, Poco::Channel::Ptr>> _saved;
};

// The key written as a log or message might show it: hex with or without blanks, either case, decimal.
std::vector<std::string> keyForms(unsigned int key)
{
    // For 0xAABBCCDD the forms are AABBCCDD, AA BB CC DD, aabbccdd and 2864434397.
    const std::string hex = fmt::format("{:08X}", key);
    std::string blanks;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        blanks += (i ? " " : "") + hex.substr(i, 2);
    std::string lower = hex;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return {hex, blanks, lower, std::to_string(key)};
}

void expectNoKey(const std::vector<std::string>& texts, unsigned int key)
{
    for (const std::string& text : texts)
        for (const std::string& form : keyForms(key))
            EXPECT_EQ(text.find(form), std::string::npos) << "key shown in: " << text;
}

TEST_F(AuthorizeServicesTest, KeysNeverAppearInLogsOrErrorTexts)
{
    constexpr unsigned int RefusedKey = 0x5A6B7C8D;
    constexpr unsigned int MismatchKey = 0x9E8F7A6B;
    EveryLoggerCapture capture;
    std::vector<std::string> errors;
    const auto collect = [&errors](int, const std::string& text) { errors.push_back(text); };

    AuthorizeRequest authorize(servicePort());
    authorize.setConnectionOriented(true);
    authorize.errorSignal().connect(collect);
    ASSERT_TRUE(authorize.call(Target, Level1Key));

    KeyWrite refused(servicePort());
    refused.errorSignal().connect(collect);
    EXPECT_THROW(refused.call(Target, 2, RefusedKey), vormek::services::NegativeResponseException);

    // A level of 4 in the key answer makes the next write fail as answered for another level.
    rewriteAnswers(apci::KeyResponse, [](Bytes& tpdu) { tpdu.back() = 4; });
    KeyWrite mismatch(servicePort());
    mismatch.setConnectionOriented(true);
    mismatch.errorSignal().connect(collect);
    try {
        mismatch.call(Target, 2, MismatchKey);
        ADD_FAILURE() << "a key answered for another level was accepted";
    } catch (const Poco::Exception& e) {
        errors.push_back(e.displayText());
        errors.push_back(e.message());
    }

    // The four texts are one from refused's error signal, one from mismatch's, and the display
    // text and message of mismatch's exception; the successful authorize must add none.
    EXPECT_EQ(errors.size(), 4u);
    const auto logged = capture.texts();
    // The capture did see the services' own lines, which name the level.
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                            [](const std::string& text) { return text.find("access level 1") != std::string::npos; }));
    // Every key used (granted, refused or mismatched) is searched for in all its forms, in both
    // the logs and the error texts.
    for (const unsigned int key : {Level1Key, RefusedKey, MismatchKey}) {
        expectNoKey(logged, key);
        expectNoKey(errors, key);
    }
}

}  // namespace
}  // namespace talvo::test::authorize

namespace talvo::test::authorize {
namespace {

// The key inputs carry the secret mark: a service's text form masks them, copies leave them out.
TEST_F(AuthorizeServicesTest, KeyInputsAreMarkedSecret)
{
    AuthorizeRequest authorize(servicePort());
    KeyWrite keyWrite(servicePort());
    authorize.setProperty(vormek::services::keys::InputKey, Level3Key);
    keyWrite.setProperty(vormek::services::keys::InputKey, Level3Key);
    // Both pointers are cast to PropertyCollection so the braced list has a single element type.
    for (const vormek::utility::PropertyCollection* service :
         {static_cast<const vormek::utility::PropertyCollection*>(&authorize),
          static_cast<const vormek::utility::PropertyCollection*>(&keyWrite)}) {
        const std::string text = service->toString();
        // 2864434397 is Level3Key in decimal, the form a plain number would print as.
        EXPECT_EQ(text.find(std::to_string(Level3Key)), std::string::npos) << text;
        EXPECT_NE(text.find("input.Key::********"), std::string::npos) << text;
        vormek::utility::PropertyCollection copy;
        copy.merge(*service, true);
        EXPECT_FALSE(copy.hasProperty(vormek::services::keys::InputKey));
    }
}

}  // namespace
}  // namespace talvo::test::authorize
