#include "SharedManager.h"

#include "EventLoopWait.h"
#include "TestPort.h"

#include <gtest/gtest.h>

namespace talvo::test {

namespace {

class ShutdownAtEnd : public ::testing::Environment
{
public:
    void TearDown() override { qcl::MultiAccessPortManager::instance()->shutdown(); }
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
        ::testing::AddGlobalTestEnvironment(new ShutdownAtEnd);
        return instance;
    }();
    scanSharedManager({});
    manager->removeUserPorts();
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

}  // namespace talvo::test
