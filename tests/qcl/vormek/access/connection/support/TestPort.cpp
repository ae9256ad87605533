#include "TestPort.h"

#include "access/core/AccessPortFactory.h"

namespace talvo::test {

namespace {

const char* const descriptionKey = "test.description";

std::mutex foundLock;
std::vector<std::string> found;

}  // namespace

TestPort::TestPort(const std::string& description) : _failure(new Poco::Exception("Test open failure"))
{
    setProperty("port.type", std::string(TypeKey));
    setProperty(descriptionKey, description);
}

void TestPort::registerType()
{
    static const bool registered = [] {
        auto& factory = vormek::access::AccessPortFactory::instance();
        factory.addCreator([](const std::string& typeKey) -> vormek::connector::Connector::Ptr {
            if (typeKey == TypeKey)
                return std::make_shared<TestPort>();
            return {};
        });
        factory.addTypeList([](std::vector<std::string>& typeKeys) { typeKeys.push_back(TypeKey); });
        return true;
    }();
    (void)registered;
}

void TestPort::setFound(const std::vector<std::string>& descriptions)
{
    std::lock_guard<std::mutex> lock(foundLock);
    found = descriptions;
}

void TestPort::enumerateImpl(std::vector<vormek::utility::PropertyCollection>& endpoints)
{
    std::lock_guard<std::mutex> lock(foundLock);
    for (const std::string& description : found)
    {
        vormek::utility::PropertyCollection endpoint;
        endpoint.setProperty("port.type", std::string(TypeKey));
        endpoint.setProperty(descriptionKey, description);
        endpoints.push_back(endpoint);
    }
}

TestPort::~TestPort()
{
    close();
}

TestPort::Ptr TestPort::make(const std::string& description)
{
    return std::make_shared<TestPort>(description);
}

void TestPort::setOpenFailure(const Poco::Exception& failure)
{
    _failure.reset(failure.clone());
    _openMode = OpenMode::Fail;
}

void TestPort::setDescription(const std::string& description)
{
    setProperty(descriptionKey, description);
}

std::string TestPort::getDescription() const
{
    return getProperty(descriptionKey, std::string()).toString();
}

void TestPort::raiseEvent(unsigned long code)
{
    notifyEvent(code);
}

void TestPort::deliverPacket(int direction, const std::string& stampedBy)
{
    const std::vector<unsigned char> bytes{0x29, 0x00};
    auto packet = createPacket(bytes.data(), bytes.size());
    if (!stampedBy.empty())
        packet->setConnectorDescription(stampedBy);
    if (direction == 0)
        notifyRx(packet);
    else
        notifyTx(packet);
}

void TestPort::openImpl()
{
    if (_openMode == OpenMode::Fail)
        _failure->rethrow();
    if (_openMode == OpenMode::Succeed)
        MockPort::openImpl();
}

bool TestPort::isOpenImpl()
{
    return _openMode == OpenMode::Succeed && MockPort::isOpenImpl();
}

}  // namespace talvo::test
