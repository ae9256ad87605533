// The port factory: built-in types, registered types, prototypes.
#include "access/core/AccessPortFactory.h"

#include "access/core/Exception.h"
#include "access/core/MockPort.h"

#include <gtest/gtest.h>

using vormek::access::AccessPortFactory;

namespace {

// `instance()` always returns the same factory. Each `create` call builds a new port whose type
// matches the requested name. An unknown type throws `UnsupportedPortTypeException` with code
// 0x1003 and the type as its message. Prototypes are listed only for the three KNX types, not for
// "mock".
TEST(AccessPortFactory, BuiltInTypesInOrder)
{
    auto& factory = AccessPortFactory::instance();
    EXPECT_EQ(&factory, &AccessPortFactory::instance());
    EXPECT_EQ(factory.getPortTypes(),
              (std::vector<std::string>{"knx.ip.routing", "knx.ip.tunneling", "knx.usb", "mock"}));
    for (const auto& type : factory.getPortTypes())
        EXPECT_EQ(factory.create(type)->getPortType(), type);
    EXPECT_NE(factory.create("mock"), factory.create("mock"));
    try {
        factory.create("knx.serial.ft12");
        FAIL() << "no exception";
    } catch (const vormek::access::UnsupportedPortTypeException& e) {
        EXPECT_EQ(e.code(), 0x1003);
        EXPECT_EQ(e.message(), "knx.serial.ft12");
    }
    EXPECT_EQ(factory.createPortPrototypes(),
              (std::map<std::string, bool>{{"knx.ip.routing", true}, {"knx.ip.tunneling", true}, {"knx.usb", true}}));
}

TEST(AccessPortFactory, RegisteredTypesComeAfterTheBuiltIns)
{
    // A separately constructed factory is used, so the registrations below cannot leak into the
    // shared instance.
    AccessPortFactory factory;
    // Registered type lists are appended after the built-in ones without removing duplicates,
    // which is why "mock" appears twice.
    factory.addTypeList([](std::vector<std::string>& types) { types.push_back("mock"); types.push_back("test.port"); });
    factory.addCreator([](const std::string& type) -> vormek::connector::Connector::Ptr {
        // The creator answers only "test.port", and hands back a `MockPort`, which reports its own
        // type "mock".
        return type == "test.port" ? std::make_shared<vormek::access::MockPort>() : nullptr;
    });
    EXPECT_EQ(factory.getPortTypes(),
              (std::vector<std::string>{"knx.ip.routing", "knx.ip.tunneling", "knx.usb", "mock", "mock", "test.port"}));
    EXPECT_EQ(factory.create("test.port")->getPortType(), "mock");
    EXPECT_EQ(factory.createPortPrototypes().count("test.port"), 0u);  // a mock port is not listed
}

}  // namespace
