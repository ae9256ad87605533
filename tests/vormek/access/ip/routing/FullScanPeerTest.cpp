// A whole scan as the port manager runs it: a simulated USB interface, two peer namespaces with
// knxd (two servers on the first, one on the second), then the holder opens the found ports by id.
#include "access/core/AccessPortEnumerator.h"
#include "access/core/AccessPortHolder.h"
#include "support/KnxdPeer.h"
#include "support/usb/UsbFixture.h"

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

// This reads one property of a port description as text, and the scan's results are compared
// through these strings.
std::string text(const vormek::utility::PropertyCollection& description, const std::string& key)
{
    return description.getProperty(key).convert<std::string>();
}

class FullScan : public UsbFixture
{
protected:
    void SetUp() override
    {
        // When the knxd peers cannot be set up, the whole test is skipped instead of failed.
        if (const std::string reason = KnxdPeer::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        // Namespace 1 runs two servers and namespace 2 runs one, which gives the router counts 2
        // and 1 and the three tunnelling descriptions expected below.
        first = std::make_unique<KnxdPeer>(1, 2);
        second = std::make_unique<KnxdPeer>(2, 1);
        plug(OffersCEmi);
    }

    std::unique_ptr<KnxdPeer> first;
    std::unique_ptr<KnxdPeer> second;
};

TEST_F(FullScan, UsbThenRoutingPerInterfaceThenTunnellingAndTheHolderOpensThem)
{
    vormek::access::AccessPortEnumerator enumerator;
    enumerator.setPortTypes({"knx.usb", "knx.ip.routing", "knx.ip.tunneling"});
    std::vector<unsigned int> progress;
    enumerator.getProgressSignal().connect([&](unsigned int percent) { progress.push_back(percent); });
    const auto descriptions = enumerator.enumerate();
    // Progress is reported in three steps, 100 split into thirds with the fractions truncated: 33,
    // 66, 100.
    EXPECT_EQ(progress, (std::vector<unsigned int>{33, 66, 100}));

    std::vector<std::string> seen;
    for (const auto& d : descriptions) {
        const std::string type = text(d, "port.type");
        if (type == "knx.ip.routing")
            seen.push_back(type + " " + text(d, "knx.ip.routing.network_interface") + " " +
                           text(d, "knx.ip.routing.number_of_routing_devices"));
        else if (type == "knx.ip.tunneling")
            seen.push_back(type + " " + text(d, "knx.ip.network_interface"));
        else
            seen.push_back(type);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"knx.usb", "knx.ip.routing 10.211.1.1 2", "knx.ip.routing 10.211.2.1 1",
                                              "knx.ip.tunneling 10.211.1.1", "knx.ip.tunneling 10.211.1.1",
                                              "knx.ip.tunneling 10.211.2.1"}));

    vormek::access::AccessPortHolder holder;
    holder.setEnumeratedPorts(descriptions);
    const auto ports = holder.getPorts();
    ASSERT_EQ(ports.size(), descriptions.size());
    for (const auto& port : ports) {
        SCOPED_TRACE(port->getDescription());
        // Each port is opened by the numeric id held in its port.id property, and closePort
        // reports success.
        const auto id = static_cast<std::uint32_t>(port->getProperty("port.id").convert<int>());
        holder.openPort(id);
        EXPECT_TRUE(holder.isPortOpen(id));
        EXPECT_TRUE(holder.closePort(id));
    }
    // The holder's order differs from the enumeration order: its first port is the routing one,
    // not USB, described as the group on the interface with the router count.
    EXPECT_EQ(ports[0]->getPortType(), "knx.ip.routing");
    EXPECT_EQ(ports[0]->getDescription(), "224.0.23.12 on 10.211.1.1 (2 x)");
}

}  // namespace
}  // namespace talvo::test
