// Turning search results into port descriptions, and the port enumerator's jobs and progress.
#include "access/core/AccessPortEnumerator.h"
#include "access/core/AccessPortFactory.h"
#include "access/core/Exception.h"
#include "access/core/MockPort.h"
#include "access/ip/routing/RoutingPortEnumerator.h"
#include "access/ip/tunneling/TunnelingPortEnumerator.h"
#include "support/LogCapture.h"
#include "utility/PropertyAttributes.h"

#include <gtest/gtest.h>

using vormek::access::KnxNetIpDevice;
using vormek::knx::Ipv4Address;
using vormek::utility::PropertyCollection;

namespace {

KnxNetIpDevice device(const std::string& interface, const std::string& group, KnxNetIpDevice::ServiceFamilies families,
                      unsigned char medium = 0x02)
{
    KnxNetIpDevice record;
    record.setInterfaceAddress(Ipv4Address(interface));
    record.setIpAddress(Ipv4Address("10.0.0.9"));
    record.setPort(3671);
    record.setMulticastAddress(Ipv4Address(group));
    record.setKnxMedium(medium);
    record.setServiceFamilies(families);
    record.setFriendlyName("server");
    return record;
}

std::string text(const PropertyCollection& description, const std::string& key)
{
    return description.getProperty(key).convert<std::string>();
}

TEST(RoutingPortEnumerator, OneDescriptionPerGroupAndInterfaceWithTheRouterCount)
{
    const std::vector<KnxNetIpDevice> devices{
        device("10.0.0.2", "224.0.23.12", {{2, 1}, {5, 1}}),
        device("10.0.0.1", "239.0.0.1", {{2, 1}, {5, 1}}),
        device("10.0.0.1", "224.0.23.12", {{2, 1}, {5, 1}}),
        device("10.0.0.1", "224.0.23.12", {{2, 1}, {4, 1}, {5, 1}}),
        device("10.0.0.1", "224.0.23.12", {{2, 1}, {4, 1}}),         // tunnelling only
        device("10.0.0.3", "224.0.23.12", {{2, 1}}, 0x20),            // KNX IP medium routes
        device("10.0.0.1", "0.0.0.0", {{2, 1}, {5, 1}}),              // no multicast group
        device("10.0.0.1", "192.168.1.1", {{2, 1}, {5, 1}}),
    };
    std::vector<PropertyCollection> descriptions;
    vormek::access::RoutingPortEnumerator::enumerate(devices, descriptions);
    std::vector<std::string> seen;
    for (const auto& d : descriptions) {
        EXPECT_EQ(text(d, "port.type"), "knx.ip.routing");
        seen.push_back(text(d, "knx.ip.routing.multicast_address") + " " + text(d, "knx.ip.routing.network_interface") +
                       " " + text(d, "knx.ip.routing.number_of_routing_devices"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"224.0.23.12 10.0.0.1 2", "224.0.23.12 10.0.0.2 1",
                                              "224.0.23.12 10.0.0.3 1", "239.0.0.1 10.0.0.1 1"}));
}

// Only records with family 4 are described. The one without core family 2 fails; it is logged once
// at error level and skipped, while the others are still described.
TEST(TunnelingPortEnumerator, DescribesTunnellingServersAndSkipsOnesThatFail)
{
    const std::vector<KnxNetIpDevice> devices{
        device("10.0.0.1", "224.0.23.12", {{2, 1}, {5, 1}}),          // routing only
        device("10.0.0.1", "224.0.23.12", {{2, 1}, {4, 1}, {5, 1}}),
        device("10.0.0.1", "224.0.23.12", {{4, 1}}),                  // no core family: fails
        device("10.0.0.2", "224.0.23.12", {{2, 1}, {4, 1}}),
    };
    talvo::test::LogCapture log("vormek.access.TunnelingPortEnumerator");
    std::vector<PropertyCollection> descriptions;
    vormek::access::TunnelingPortEnumerator::enumerate(devices, descriptions);
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_EQ(log.texts(Poco::Message::PRIO_ERROR).size(), 1u);
    // The server that also lists family 5 is offered only the Link Layer; the server without it is
    // offered both Link Layer and Busmon.
    for (const auto& [index, interface, items] :
         {std::tuple{0, "10.0.0.1", vormek::utility::EnumItems{{"Link Layer", 1}}},
          std::tuple{1, "10.0.0.2", vormek::utility::EnumItems{{"Link Layer", 1}, {"Busmon", 2}}}}) {
        const auto& d = descriptions[static_cast<std::size_t>(index)];
        EXPECT_EQ(text(d, "port.type"), "knx.ip.tunneling");
        EXPECT_EQ(text(d, "knx.ip.network_interface"), interface);
        EXPECT_EQ(text(d, "knx.ip.tunneling.ip_address"), "10.0.0.9");
        EXPECT_EQ(text(d, "knx.ip.tunneling.device_name"), "server");
        vormek::utility::EnumItems layers;
        vormek::utility::getEnumItems(d, "knx.layer", layers);
        EXPECT_EQ(layers, items);
    }
}

// A port type whose enumeration fails.
class FailingPort : public vormek::access::MockPort
{
protected:
    void enumerateImpl(std::vector<PropertyCollection>&) override
    {
        // The enumerator logs this exception at error level and carries on with its other jobs.
        throw vormek::access::AccessPortException("no interface");
    }
};

class PortEnumeration : public ::testing::Test
{
protected:
    PortEnumeration()
    {
        // The factory lists the extra type and creates a FailingPort for it; for any other type
        // this creator returns nullptr.
        _factory.addTypeList([](std::vector<std::string>& types) { types.push_back("test.failing"); });
        _factory.addCreator([](const std::string& type) -> vormek::connector::Connector::Ptr {
            return type == "test.failing" ? std::make_shared<FailingPort>() : nullptr;
        });
        // The listener records each value and then throws, which shows that the enumerator keeps
        // reporting progress and scanning past a listener's exception.
        _connection = _enumerator.getProgressSignal().connect([this](unsigned int percent) {
            _progress.push_back(percent);
            throw std::runtime_error("a listener's failure does not end the scan");
        });
        // Searching on a port where nobody answers keeps the result empty, while the search itself
        // still runs.
        _enumerator.setSearchPort(3999);  // nobody answers there
    }

    vormek::access::AccessPortFactory _factory;
    vormek::access::AccessPortEnumerator _enumerator{_factory};
    std::vector<unsigned int> _progress;
    // Members are destroyed in reverse order, so this connection drops the listener before
    // _progress and _enumerator go away.
    boost::signals2::scoped_connection _connection;
};

TEST_F(PortEnumeration, FailingJobIsLoggedAndTheSearchStillRuns)
{
    talvo::test::LogCapture log("vormek.access.AccessPortEnumerator");
    talvo::test::LogCapture search("knx.access.KnxNetIpDeviceEnumerator");
    _enumerator.setPortTypes({"knx.ip.routing", "knx.ip.tunneling", "test.failing", "not.a.type"});
    // The unknown type not.a.type adds nothing and logs no error; the failing job logs the only
    // error.
    EXPECT_TRUE(_enumerator.enumerate().empty());
    EXPECT_EQ(_progress, (std::vector<unsigned int>{33, 66, 100}));
    EXPECT_EQ(log.texts(Poco::Message::PRIO_ERROR),
              (std::vector<std::string>{"Error in enumerate vormekAccess exception: no interface"}));
    // Routing and tunnelling share one device search, so the search runs once per interface, not
    // once per type.
    EXPECT_EQ(search.count("Search devices on interface"), 2);  // tv0 and tv1, once for both types
}

TEST_F(PortEnumeration, ProgressOfOneJobAndOfNone)
{
    _enumerator.setPortTypes({"test.failing"});
    _enumerator.enumerate();
    // A single job still reports two steps, 50 and then 100, while no jobs at all reports only
    // 100.
    EXPECT_EQ(_progress, (std::vector<unsigned int>{50, 100}));
    _progress.clear();
    _enumerator.setPortTypes({});
    EXPECT_TRUE(_enumerator.enumerate().empty());
    EXPECT_EQ(_progress, (std::vector<unsigned int>{100}));
}

TEST_F(PortEnumeration, EnumeratesEveryListedTypeByDefault)
{
    // By default, every type the factory lists is enumerated: its own types and mock, together
    // with the type this fixture adds.
    EXPECT_EQ(vormek::access::AccessPortEnumerator(_factory).getPortTypes(),
              (std::set<std::string>{"knx.ip.routing", "knx.ip.tunneling", "knx.usb", "mock", "test.failing"}));
}

}  // namespace
