/*
 * Builds ports by asking a list of creator functions in registration order, and lists type keys by
 * letting each registered type list append to one vector. The constructor registers the built-in
 * table's creator and lister, so built-in keys are tried and listed before any added ones.
 * createPortPrototypes builds one throw-away port per listed key to ask whether the type is
 * offered and enabled by default.
 */
#include "access/core/AccessPortFactory.h"

#include "access/core/AccessPort.h"
#include "access/core/Exception.h"
#include "access/core/MockPort.h"
#include "access/core/PortTypeKeys.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/usb/UsbPort.h"

namespace vormek::access {

namespace {

struct BuiltInPort
{
    const std::string& typeKey;
    connector::Connector::Ptr (*create)();
};

template <class Port>
connector::Connector::Ptr makePort()
{
    return std::make_shared<Port>();
}

// In the order in which the factory lists them.
const BuiltInPort BuiltInPorts[] = {
    {portTypes::Routing, &makePort<RoutingPort>},
    {portTypes::Tunneling, &makePort<TunnelingPort>},
    {portTypes::Usb, &makePort<UsbPort>},
    {portTypes::Mock, &makePort<MockPort>},
};

}  // namespace

AccessPortFactory& AccessPortFactory::instance()
{
    static AccessPortFactory* factory = new AccessPortFactory();  // outlives every static user
    return *factory;
}

AccessPortFactory::AccessPortFactory()
{
    addCreator(&AccessPortFactory::createBuiltInPort);
    addTypeList(&AccessPortFactory::listBuiltInPortTypes);
}

void AccessPortFactory::addCreator(Creator creator)
{
    _creators.push_back(std::move(creator));
}

void AccessPortFactory::addTypeList(TypeList typeList)
{
    _typeLists.push_back(std::move(typeList));
}

connector::Connector::Ptr AccessPortFactory::create(const std::string& typeKey) const
{
    for (const auto& creator : _creators) {
        if (auto port = creator(typeKey))
            return port;
    }
    throw UnsupportedPortTypeException(typeKey);
}

std::vector<std::string> AccessPortFactory::getPortTypes() const
{
    std::vector<std::string> typeKeys;
    for (const auto& typeList : _typeLists)
        typeList(typeKeys);
    return typeKeys;
}

std::map<std::string, bool> AccessPortFactory::createPortPrototypes() const
{
    std::map<std::string, bool> prototypes;
    // A listed key that no creator accepts makes create throw, which ends the whole call. emplace
    // ignores a repeated key, so the answer from its first port stays.
    for (const auto& typeKey : getPortTypes()) {
        auto port = std::dynamic_pointer_cast<AccessPort>(create(typeKey));
        if (port && port->isListed())
            prototypes.emplace(typeKey, port->isEnabledByDefault());
    }
    return prototypes;
}

connector::Connector::Ptr AccessPortFactory::createBuiltInPort(const std::string& typeKey)
{
    // A linear scan of the table; a key absent from it gives an empty pointer, so the next
    // registered creator is asked.
    for (const auto& builtIn : BuiltInPorts) {
        if (builtIn.typeKey == typeKey)
            return builtIn.create();
    }
    return {};
}

void AccessPortFactory::listBuiltInPortTypes(std::vector<std::string>& typeKeys)
{
    for (const auto& builtIn : BuiltInPorts)
        typeKeys.push_back(builtIn.typeKey);
}

}  // namespace vormek::access
