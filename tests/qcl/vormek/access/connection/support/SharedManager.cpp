#include "SharedManager.h"

#include "EventLoopWait.h"
#include "TestPort.h"

#include "access/core/AccessPortEnumerator.h"

#include <gtest/gtest.h>

#include <map>

namespace talvo::test {

namespace {

// Puts the manager back after each test (see SharedManager.h) and shuts it down once, at the end
// of the last round of tests (--gtest_repeat). GoogleTest reports a test's end to the listeners
// last added first, so what fails here counts for the test that just ended.
class Upkeep : public ::testing::EmptyTestEventListener
{
public:
    explicit Upkeep(qcl::MultiAccessPortManager& manager) : _manager(manager), _portTypes(manager.portTypes()) {}

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        EXPECT_TRUE(waitUntil([this] { return _manager.openingPort() < 0; })) << "an open outlasts its test";
        _manager.close();
        _manager.removeUserPorts();
        // A type registered since the first use is not scanned.
        for (const auto& [type, enabled] : _manager.portTypes()) {
            const auto kept = _portTypes.find(type);
            const bool wanted = kept != _portTypes.end() && kept->second;
            if (enabled != wanted)
                wanted ? _manager.enablePortType(type) : _manager.disablePortType(type);
        }
        _manager.setSearchPort(vormek::access::AccessPortEnumerator::KnxNetIpPort);
        scanSharedManager({});
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override { _manager.shutdown(); }

private:
    qcl::MultiAccessPortManager& _manager;
    const std::map<std::string, bool> _portTypes;
};

}  // namespace

qcl::MultiAccessPortManager& sharedManager()
{
    static qcl::MultiAccessPortManager* manager = [] {
        TestPort::registerType();
        auto* instance = qcl::MultiAccessPortManager::instance();
        for (const char* type : {"knx.ip.routing", "knx.ip.tunneling", "knx.usb"})
            instance->disablePortType(type);
        instance->enablePortType(TestPort::TypeKey);
        ::testing::UnitTest::GetInstance()->listeners().Append(new Upkeep(*instance));
        return instance;
    }();
    return *manager;
}

void scanSharedManager(const std::vector<std::string>& descriptions)
{
    auto* manager = qcl::MultiAccessPortManager::instance();
    TestPort::setFound(descriptions);
    bool finished = false;
    QObject context;
    QObject::connect(manager, &qcl::MultiAccessPortManager::scanFinished, &context, [&] { finished = true; });
    manager->scan();
    EXPECT_TRUE(waitUntil([&] { return finished; }));
}

std::string blacklistableText(const std::string& stem)
{
    static int made = 0;
    return stem + " " + std::to_string(++made);
}

}  // namespace talvo::test
