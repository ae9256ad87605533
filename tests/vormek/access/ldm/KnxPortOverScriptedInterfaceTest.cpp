// The KNX port's open sequence and telegram path over a scripted interface of each protocol: the
// port and its local device manager together.
#include "LdmTestSupport.h"

#include "support/PortProbes.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/core/PortKeys.h"
#include "utility/PropertyAttributes.h"

#include <algorithm>

namespace talvo::test::ldm {
namespace {

using namespace vormek::access;

constexpr unsigned int Emi1 = 1;
constexpr unsigned int Emi2 = 2;
constexpr unsigned int CEmi = 4;

// The interface and the port over it; the port is opened by the tests.
struct Interface
{
    // protocol is the one the device speaks; supportedProtocols is a separate bit mask set on it.
    explicit Interface(unsigned int protocol, unsigned int supportedProtocols)
        : device(protocol)
        , port(device)
    {
        device.setSupportedProtocols(supportedProtocols);
    }

    // True when any journalled request starts with the given hex bytes; the size check keeps
    // std::equal from reading past a shorter request.
    bool sent(const std::string& hexPrefix) const
    {
        const std::vector<Bytes> requests = device.getRequests();
        const Bytes prefix = hexBytes(hexPrefix);
        return std::any_of(requests.begin(), requests.end(), [&](const Bytes& request) {
            return request.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), request.begin());
        });
    }

    template <typename T>
    T property(const std::string& key)
    {
        return port.getProperty(key).convert<T>();
    }

    ScriptedInterface device;
    ScriptedPort port;
};

// Property 0/82 is what the FC 00 00 01 52 request reads (0x52 is 82); likewise 0/11, 0/56 and
// 8/51 match the 0B, 38 and 33 probes below. Property 8/52 starts at FF so that the open's write
// to it shows.
void prepareCEmi(ScriptedInterface& device, const Bytes& mediaTypes)
{
    device.setMaskVersion(0x0311);
    device.setProperty(8, 51, mediaTypes, 0, false);
    device.setProperty(8, 52, hexBytes("FF"));
    device.setProperty(0, 11, hexBytes("00 C5 01 02 03 04"), 0, false);
    device.setProperty(0, 56, hexBytes("00 F8"), 0, false);
    device.setProperty(0, 82, hexBytes("00 FA 12 34 56 78"));
}

TEST(KnxPortOverCEmi, OpensWithLinkLayerAndReadsTheInterface)
{
    Interface tp(CEmi, Emi1 | Emi2 | CEmi);
    prepareCEmi(tp.device, hexBytes("00 02"));
    tp.port.open();

    EXPECT_EQ(tp.property<unsigned int>(keys::Protocol), CEmi);
    EXPECT_EQ(tp.property<unsigned int>(keys::Layer), 1u);
    // Open writes 00 over the FF that prepareCEmi put in property 8/52.
    EXPECT_EQ(tp.device.getProperty(8, 52), hexBytes("00"));
    EXPECT_EQ(tp.property<unsigned int>(keys::MediaTypes), 0x02u);
    // Property 0/56 holds 00 F8, and 0xF8 is 248.
    EXPECT_EQ(tp.property<unsigned int>(keys::MaxApduLength), 248u);
    // Media types 0x02 leave no RF domain address property and a hidden filter, and no request for
    // the address is sent.
    EXPECT_FALSE(tp.port.hasProperty(keys::RfDomainAddress));
    EXPECT_FALSE(vormek::utility::isVisible(tp.port, keys::FilterRfDomainAddress));
    EXPECT_FALSE(tp.sent("FC 00 00 01 52"));  // no RF domain address on TP
}

TEST(KnxPortOverCEmi, RfInterfacesReadDomainAddressAndSerialNumberOnEveryOpen)
{
    Interface rf(CEmi, CEmi);
    prepareCEmi(rf.device, hexBytes("00 10"));
    // Without the link layer in the supported set, the port opens on layer 2.
    rf.device.setSupportedLayers(LayerBusmonitor | LayerRaw);
    rf.port.open();
    EXPECT_EQ(rf.property<unsigned int>(keys::Layer), 2u);
    EXPECT_EQ(rf.port.getRfDomainAddress(), hexBytes("00 FA 12 34 56 78"));
    EXPECT_EQ(rf.port.getSerialNumber(), hexBytes("00 C5 01 02 03 04"));
    EXPECT_TRUE(vormek::utility::isVisible(rf.port, keys::FilterRfDomainAddress));

    // A second open reads again only the RF domain address; the other values stay cached.
    rf.port.close();
    rf.device.setProperty(0, 82, hexBytes("00 FA 0A 0B 0C 0D"));
    rf.device.clearJournal();
    rf.port.open();
    EXPECT_EQ(rf.port.getRfDomainAddress(), hexBytes("00 FA 0A 0B 0C 0D"));
    EXPECT_FALSE(rf.sent("FC 00 00 01 0B"));  // serial number
    EXPECT_FALSE(rf.sent("FC 00 00 01 38"));  // max APDU length
    EXPECT_FALSE(rf.sent("FC 00 08 01 33"));  // medium type
}

TEST(KnxPortOverCEmi, SwitchesTheLocalTransportLayer)
{
    Interface tll(CEmi, CEmi);
    prepareCEmi(tll.device, hexBytes("00 02"));
    tll.device.setSupportedLayers(LayerLink | LayerBusmonitor | LayerRaw | LayerTransportLocal);
    tll.port.open();
    ASSERT_TRUE(tll.port.isTransportLayerLocalSupported());

    tll.port.setTransportLayerLocal(true);
    // Switching on writes 06 to property 8/52 and reports layer 32; switching off writes 00 and
    // layer 1 again.
    EXPECT_EQ(tll.device.getProperty(8, 52), hexBytes("06"));
    EXPECT_EQ(tll.property<unsigned int>(keys::Layer), 32u);
    tll.port.setTransportLayerLocal(false);
    EXPECT_EQ(tll.device.getProperty(8, 52), hexBytes("00"));
    EXPECT_EQ(tll.property<unsigned int>(keys::Layer), 1u);

    // No supported layers are set on this device, so local transport is not offered and the setter
    // throws.
    Interface plain(CEmi, CEmi);
    prepareCEmi(plain.device, hexBytes("00 02"));
    plain.port.open();
    const auto refused = thrownBy<AccessPortException>([&] { plain.port.setTransportLayerLocal(true); });
    EXPECT_EQ(refused.message(), "cEMI Local Transport Layer is not supported");
}

TEST(KnxPortOverCEmi, ASilentInterfaceFailsTheOpen)
{
    Interface silent(CEmi, CEmi);
    silent.device.setSilent(true);
    // The first confirmation the open waits for is that of a property write; its timeout leaves
    // the port closed.
    EXPECT_EQ(thrownBy<TelegramTimeoutException>([&] { silent.port.open(); }).message(), "M_PropWrite.Con");
    EXPECT_FALSE(silent.port.isOpen());
}

// 0x010D is where writeErrorFlags writes and 0x0116 where the address table length goes, as the
// EMI1 and EMI2 tests show.
void prepareEmi1(ScriptedInterface& device, unsigned short maskVersion)
{
    device.setMaskVersion(maskVersion);
    device.setMemory(0x010D, hexBytes("00"));
    device.setMemory(0x0116, hexBytes("07"));
}

TEST(KnxPortOverEmi1, OpensAndCleansTheAddressTableOfBcuMasks)
{
    Interface bcu(Emi1, Emi1 | Emi2);
    prepareEmi1(bcu.device, 0x0012);
    bcu.port.open();

    EXPECT_EQ(bcu.property<unsigned int>(keys::Protocol), Emi1);
    EXPECT_EQ(bcu.property<unsigned int>(keys::Layer), 1u);
    // Mask 0x0012 makes the open write 12 to 0x0060, FF to the error flags and 00 to the table
    // length, over the 00 and 07 prepared.
    EXPECT_EQ(bcu.device.getMemory(0x0060, 1), hexBytes("12"));
    EXPECT_EQ(bcu.device.getMemory(0x010D, 1), hexBytes("FF"));
    EXPECT_EQ(bcu.device.getMemory(0x0116, 1), hexBytes("00"));
    EXPECT_EQ(bcu.property<unsigned int>(keys::MaskVersion), 0x0012u);
    EXPECT_EQ(bcu.property<unsigned int>(keys::MediaTypes), 0x02u);
    EXPECT_EQ(bcu.property<unsigned int>(keys::MaxApduLength), 15u);
}

TEST(KnxPortOverEmi1, LeavesOtherMasksAlone)
{
    // Mask 0x1011 gets none of those writes, and its media types come out as 0x04.
    Interface pl(Emi1, Emi1);
    prepareEmi1(pl.device, 0x1011);
    pl.port.open();
    EXPECT_EQ(pl.device.getMemory(0x010D, 1), hexBytes("00"));
    EXPECT_EQ(pl.device.getMemory(0x0116, 1), hexBytes("07"));
    EXPECT_FALSE(pl.sent("46 01 01 0D"));
    EXPECT_EQ(pl.property<unsigned int>(keys::MediaTypes), 0x04u);
}

TEST(KnxPortOverEmi1, AFailedFixUpOnlyWarns)
{
    LogCapture log("knx.access.KnxPort");
    Interface bcu(Emi1, Emi1);
    prepareEmi1(bcu.device, 0x0012);
    // The error flags do not read back as written.
    bcu.device.setTamper(replaceAnswers(hexBytes("4C 01 01 0D"), {{hexBytes("4B 01 01 0D 00")}}));
    bcu.port.open();
    EXPECT_TRUE(bcu.port.isOpen());
    // The failed check is logged once and the open goes on.
    EXPECT_EQ(log.count("Error flags was not written"), 1);
    EXPECT_EQ(bcu.device.getMemory(0x0116, 1), hexBytes("00"));
}

TEST(KnxPortOverEmi2, OpensWithPeiSwitchAndReadsTheMaskVersion)
{
    Interface bcu2(Emi2, Emi2);
    bcu2.device.setMaskVersion(0x0025);
    bcu2.port.open();
    EXPECT_EQ(bcu2.property<unsigned int>(keys::Protocol), Emi2);
    EXPECT_EQ(bcu2.property<unsigned int>(keys::Layer), 1u);
    // The PEI switch leaves the device's EMI2 layer at 1, matching the port's layer.
    EXPECT_EQ(bcu2.device.getEmi2Layer(), 1u);
    EXPECT_EQ(bcu2.property<unsigned int>(keys::MaskVersion), 0x0025u);
    EXPECT_EQ(bcu2.property<unsigned int>(keys::MediaTypes), 0x02u);
    EXPECT_EQ(bcu2.property<unsigned int>(keys::MaxApduLength), 15u);
}

// A telegram goes to an EMI interface in its form, and its confirmation comes back as cEMI.
TEST(KnxPortOverEmi, SendsLDataInTheInterfacesForm)
{
    // Both protocols are expected to put the same bytes on the wire for this cEMI frame.
    struct Case
    {
        unsigned int protocol;
        const char* onTheWire;
    };
    for (const Case& c : {Case{Emi1, "11 9C 00 00 0A 01 E1 00 80"}, Case{Emi2, "11 9C 00 00 0A 01 E1 00 80"}}) {
        Interface emi(c.protocol, c.protocol);
        emi.device.setMaskVersion(0x0025);
        emi.port.open();
        // The probe is connected after open and the journal cleared, so only the send's request
        // and its confirmation are looked at.
        ConnectorProbe probe(emi.port);
        emi.device.clearJournal();
        emi.port.send(std::make_shared<KnxPacket>(hexBytes("11 00 BC E0 00 00 0A 01 01 00 80")));
        EXPECT_EQ(emi.device.getRequests(), std::vector<Bytes>{hexBytes(c.onTheWire)}) << c.protocol;
        // The confirmation reaches the port as an event even though the request left in EMI form.
        EXPECT_TRUE(probe.waitForEvent(KnxPort::ConfirmReceivedEvent)) << c.protocol;
    }
}

}  // namespace
}  // namespace talvo::test::ldm
