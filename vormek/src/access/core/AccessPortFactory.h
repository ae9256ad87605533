// AccessPortFactory: turns a port type key into a new port object and lists the type keys it knows.
//
// One process-wide instance (instance()) serves the port holder, the port enumerator and the port
// user interface; it knows the built-in ports from construction on (routing, tunnelling, USB, mock:
// access/core/PortTypeKeys.h). Further kinds of port can be registered as a creator (asked after
// the ones before it; an empty result means "not my key") and a type list (appends the keys its
// creator knows). Registration belongs to start-up: afterwards create, getPortTypes and
// createPortPrototypes only read the two lists and may run on any thread at once.
#pragma once

#include "connector/Connector.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vormek::access {

class AccessPortFactory
{
public:
    using Creator = std::function<connector::Connector::Ptr(const std::string& typeKey)>;
    using TypeList = std::function<void(std::vector<std::string>& typeKeys)>;

    // The process-wide factory, made on first use (thread-safe), living until the process ends.
    static AccessPortFactory& instance();

    // Registers the built-in creator and type list.
    AccessPortFactory();
    AccessPortFactory(const AccessPortFactory&) = delete;
    AccessPortFactory& operator=(const AccessPortFactory&) = delete;

    void addCreator(Creator creator);
    void addTypeList(TypeList typeList);

    // The first creator's non-empty port; UnsupportedPortTypeException (0x1003, the key as text)
    // when no creator knows the key.
    connector::Connector::Ptr create(const std::string& typeKey) const;
    // Every type list's keys in registration order (a key listed twice comes twice).
    std::vector<std::string> getPortTypes() const;
    // For each listed key whose port is an access port offered to the user: whether the type is
    // enabled by default (the first entry for a key wins).
    std::map<std::string, bool> createPortPrototypes() const;

    // A new built-in port for the key, or an empty pointer.
    static connector::Connector::Ptr createBuiltInPort(const std::string& typeKey);
    // Appends the built-in keys: routing, tunnelling, USB, mock.
    static void listBuiltInPortTypes(std::vector<std::string>& typeKeys);

private:
    std::vector<Creator> _creators;
    std::vector<TypeList> _typeLists;
};

}  // namespace vormek::access
