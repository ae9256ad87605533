// On a connection, the interface's missing L_Data.con of the request's telegrams (its data or the
// connection's T_Connect) is a fault of the interface or the line, not the device's silence: the
// programming-mode switch of unknown way ends with it and sends nothing to the device's memory,
// where the device's own silence would send it there.
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "services/SwitchProgMode.h"
#include "support/device/CemiLData.h"
#include "support/knxnetip/TunnellingServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace talvo::test::knxnetip {
namespace {

namespace services = vormek::services;
using Bytes = std::vector<unsigned char>;

constexpr unsigned short Device = 0x1101;
constexpr unsigned short PropertyRead = 0x3D5;
// The memory services (read, response, write) share these APCI bits.
constexpr unsigned short MemoryServices = 0x200;
constexpr unsigned short MemoryServiceMask = 0x300;

// The TPDU of a cEMI L_Data telegram (empty for anything else).
Bytes tpduOf(const Bytes& cemi)
{
    const auto telegram = CemiLData::parse(cemi);
    return telegram ? telegram->tpdu : Bytes{};
}

TEST(InterfaceSilenceOnAConnection, EndsTheSwitchWithNothingWrittenToTheMemory)
{
    struct Case
    {
        const char* name;
        // Whether the server leaves the telegram (cEMI L_Data.req) unconfirmed.
        std::function<bool(const Bytes& tpdu)> unconfirmed;
    };
    const Case cases[] = {
        {"the property read not confirmed",
         [](const Bytes& sent) { return tpdu::isConnectedData(sent) && tpdu::apciOf(sent) == PropertyRead; }},
        {"the T_Connect not confirmed", [](const Bytes& sent) { return sent == Bytes{tpdu::Connect}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnxNetIpTestServer server;
        playTunnellingServer(server);
        server.setTunnelingAnswer([&c](const Bytes& cemi) -> std::optional<Bytes> {
            if (cemi.empty() || cemi[0] != CemiLData::Request || c.unconfirmed(tpduOf(cemi)))
                return std::nullopt;
            Bytes confirmation = cemi;
            confirmation[0] = CemiLData::Confirmation;
            return confirmation;
        });
        const auto port = tunnelingPortTo(server);
        port->open();
        services::ServicePortManager manager(port, true);
        services::SwitchProgMode run(manager.getServicePort());
        run.setConnectionOriented(true);
        try {
            run.call(Device, true, services::SwitchProgMode::RealisationUnknown);
            ADD_FAILURE() << "switched";
        } catch (const services::InterfaceConfirmTimeoutException& e) {
            EXPECT_EQ(e.code(), 0x300B);
            EXPECT_EQ(e.displayText(), "No confirm from the interface");
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << e.className() << ": " << e.displayText();
        }
        for (const Bytes& cemi : server.telegrams(0x0420)) {
            const Bytes sent = tpduOf(cemi);
            EXPECT_FALSE(sent.size() > 1 && (tpdu::apciOf(sent) & MemoryServiceMask) == MemoryServices)
                << "sent to the memory";
        }
    }
}

}  // namespace
}  // namespace talvo::test::knxnetip
