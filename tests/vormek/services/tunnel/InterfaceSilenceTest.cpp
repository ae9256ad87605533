// On a connection, the interface's missing L_Data.con of the request's telegrams (its data or the
// connection's T_Connect) is a fault of the interface or the line, not the device's silence: the
// programming-mode switch of unknown way ends with it and sends nothing to the device's memory,
// where the device's own silence would send it there.
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "services/SwitchProgMode.h"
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

// The TPDU of a cEMI L_Data telegram without additional information.
Bytes tpduOf(const Bytes& cemi)
{
    return cemi.size() > 9 ? Bytes(cemi.begin() + 9, cemi.end()) : Bytes{};
}

unsigned short apciOf(const Bytes& tpdu)
{
    return tpdu.size() < 2 ? 0xFFFF : static_cast<unsigned short>((tpdu[0] & 0x03) << 8 | tpdu[1]);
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
         [](const Bytes& tpdu) { return tpdu.size() > 2 && (tpdu[0] & 0x40) && apciOf(tpdu) == PropertyRead; }},
        {"the T_Connect not confirmed", [](const Bytes& tpdu) { return tpdu == Bytes{0x80}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KnxNetIpTestServer server;
        playTunnellingServer(server);
        server.setTunnelingAnswer([&c](const Bytes& cemi) -> std::optional<Bytes> {
            if (cemi.empty() || cemi[0] != 0x11 || c.unconfirmed(tpduOf(cemi)))
                return std::nullopt;
            Bytes confirmation = cemi;
            confirmation[0] = 0x2E;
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
            const Bytes tpdu = tpduOf(cemi);
            EXPECT_FALSE(tpdu.size() > 1 && (apciOf(tpdu) & MemoryServiceMask) == MemoryServices)
                << "sent to the memory";
        }
    }
}

}  // namespace
}  // namespace talvo::test::knxnetip
