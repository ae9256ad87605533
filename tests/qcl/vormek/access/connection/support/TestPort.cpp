/*
 * A mutex-guarded table maps each type key to the descriptions setFound stores, and enumerateImpl
 * turns them into scan endpoints. Registration adds a creator and a type-list entry to the port
 * factory once per key. An open first waits while the port is held. It then fails, opens the mock
 * port or does nothing, as its mode says.
 */
#include "TestPort.h"

#include "access/core/AccessPortFactory.h"

#include <chrono>
#include <map>
#include <set>

namespace talvo::test {

namespace {

const char* const descriptionKey = "test.description";

std::mutex foundLock;
// By type key.
std::map<std::string, std::vector<std::string>> found;

}  // namespace

TestPort::TestPort(const std::string& description) : _failure(new Poco::Exception("Test open failure"))
{
    setProperty("port.type", std::string(TypeKey));
    setProperty(descriptionKey, description);
}

void TestPort::registerType()
{
    registerType(TypeKey);
}

void TestPort::registerType(const std::string& typeKey)
{
    // Registration belongs to the GUI thread, before the scans that create these ports.
    static std::set<std::string> registered;
    // insert yields false for a key already registered, so a second call adds no second creator.
    if (!registered.insert(typeKey).second)
        return;
    auto& factory = vormek::access::AccessPortFactory::instance();
    // The creator answers only its own key and overrides the constructor's "port.type", so a port
    // made under another key reports that key.
    factory.addCreator([typeKey](const std::string& wanted) -> vormek::connector::Connector::Ptr {
        if (wanted != typeKey)
            return {};
        auto port = std::make_shared<TestPort>();
        port->setProperty("port.type", typeKey);
        return port;
    });
    factory.addTypeList([typeKey](std::vector<std::string>& typeKeys) { typeKeys.push_back(typeKey); });
}

void TestPort::setFound(const std::vector<std::string>& descriptions)
{
    setFound(TypeKey, descriptions);
}

void TestPort::setFound(const std::string& typeKey, const std::vector<std::string>& descriptions)
{
    std::lock_guard<std::mutex> lock(foundLock);
    found[typeKey] = descriptions;
}

void TestPort::enumerateImpl(std::vector<vormek::utility::PropertyCollection>& endpoints)
{
    // Taking the type from the port lets one implementation serve every key. An unknown key gets
    // an empty list, so its scan finds nothing.
    const std::string typeKey = getPortType();
    std::lock_guard<std::mutex> lock(foundLock);
    for (const std::string& description : found[typeKey])
    {
        vormek::utility::PropertyCollection endpoint;
        endpoint.setProperty("port.type", typeKey);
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
    // clone keeps the exception's dynamic type, so rethrow throws the class the test passed.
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
    // 0 is delivered as received, and any other value as sent.
    if (direction == 0)
        notifyRx(packet);
    else
        notifyTx(packet);
}

void TestPort::holdOpen()
{
    std::lock_guard<std::mutex> lock(_holdLock);
    _holding = true;
}

void TestPort::releaseOpen()
{
    {
        std::lock_guard<std::mutex> lock(_holdLock);
        _holding = false;
    }
    _released.notify_all();
}

bool TestPort::isOpenHeld()
{
    std::lock_guard<std::mutex> lock(_holdLock);
    // True only while an open sits inside openImpl's wait, so a test can tell the open has
    // started.
    return _waiting;
}

void TestPort::openImpl()
{
    {
        std::unique_lock<std::mutex> lock(_holdLock);
        // Only a held open marks itself waiting. An unheld one passes the predicate at once, and
        // after 30 s without release the open proceeds anyway.
        _waiting = _holding;
        _released.wait_for(lock, std::chrono::seconds(30), [this] { return !_holding; });
        _waiting = false;
    }
    if (_openMode == OpenMode::Fail)
        _failure->rethrow();
    // StayClosed neither throws nor opens, so isOpenImpl stays false.
    if (_openMode == OpenMode::Succeed)
        MockPort::openImpl();
}

bool TestPort::isOpenImpl()
{
    return _openMode == OpenMode::Succeed && MockPort::isOpenImpl();
}

}  // namespace talvo::test
