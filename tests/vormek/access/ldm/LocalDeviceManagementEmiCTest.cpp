/*
 * Checks the cEMI back end of the local device manager against a scripted interface whose
 * properties the fixture fills with known values, keyed by object type and property id. Each test
 * calls the manager and then inspects the returned value, the property stored on the interface,
 * the journal of requests written as hex strings, or the code and message of the exception thrown.
 * Tests steer the interface before a call: clearJournal empties the request list, setIgnoreWrites
 * keeps writes from taking effect so the read-back check fails, setSilent withholds confirmations,
 * and setTamper swaps the answer to requests that start with a given prefix.
 */
#include "LdmTestSupport.h"

#include "support/PortProbes.h"

#include "access/core/Exception.h"
#include "access/core/PortKeys.h"

#include <chrono>

namespace talvo::test::ldm {
namespace {

using namespace vormek::access;

// Protocol value the scripted setup is built with, selecting the cEMI back end of the manager.
constexpr unsigned int CEmi = 4;

// Fixture that fills objects 0, 8 and 11 of the interface before each test; a property set with a
// trailing false is refused on write, as the read-only manufacturer id case further down shows.
class EmiCTest : public testing::Test
{
protected:
    EmiCTest()
    {
        ScriptedInterface& device = setup.interface;
        // Returned by readMaskVersion; the request journal shows it is fetched as property 0x53 of
        // object 0.
        device.setMaskVersion(0x0311);
        device.setProperty(8, 51, hexBytes("00 02"), 0, false);        // medium type
        device.setProperty(8, 52, hexBytes("00"));                     // comm mode: link layer
        device.setProperty(8, 64, hexBytes("00 0F"), 0, false);        // comm modes supported
        device.setProperty(0, 11, hexBytes("00 C5 01 02 03 04"));      // serial number
        device.setProperty(0, 12, hexBytes("00 C5"));                  // manufacturer id
        device.setProperty(0, 53, hexBytes("00"));                     // error flags
        // 0x80 has bit zero clear, so programming mode reads false; switching it on gives 0x81 and
        // leaves bit 7 alone.
        device.setProperty(0, 54, hexBytes("80"));                     // device status
        device.setProperty(0, 56, hexBytes("00 F8"), 0, false);        // max APDU length
        // Subnet 0x11 here and device 0x05 below are read together as individual address 0x1105.
        device.setProperty(0, 57, hexBytes("11"));                     // subnet address
        device.setProperty(0, 58, hexBytes("05"));                     // device address
        device.setProperty(0, 70, hexBytes("00 01"));                  // domain address
        device.setProperty(11, 52, hexBytes("11 FE"));                 // KNX individual address
        device.setProperty(11, 53, hexBytes("11 F1 11 F2"), 2);        // additional addresses
        device.setProperty(11, 64, hexBytes("00 24 6D 01 02 03"), 0, false);  // MAC address
        // Thirty zero bytes: device names live in a fixed 30-byte field that is written in chunks
        // of ten.
        device.setProperty(11, 76, Bytes(30, 0), 1);                   // friendly name
    }

    LocalDeviceManager& manager() { return setup.manager(); }
    ScriptedInterface& device() { return setup.interface; }

    // Member initializers run before the constructor body, so the setup and its interface exist
    // when the properties are scripted.
    ScriptedSetup setup{CEmi};
};

TEST_F(EmiCTest, ReadsTheValuesOfTheInterfaceObjects)
{
    EXPECT_EQ(manager().readMaskVersion(), 0x0311u);
    // Exactly one request: FC read, object 00 00, instance 01, property 0x53, then 10 01, whose
    // high nibble is the count 1 and whose low twelve bits are the start index 1.
    EXPECT_EQ(setup.requests(), std::vector<std::string>{"FC 00 00 01 53 10 01"});
    EXPECT_EQ(manager().readMediaTypes(), 0x0002);
    EXPECT_EQ(manager().readSerialNumber(), hexBytes("00 C5 01 02 03 04"));
    // 00 F8 is read big-endian: 0xF8 = 248.
    EXPECT_EQ(manager().readMaxApduLength(), 248);
    EXPECT_EQ(manager().readManufacturerId(), 0x00C5);
    EXPECT_EQ(manager().readIndividualAddress(), 0x1105u);
    EXPECT_EQ(manager().readPlDomainAddress(), 0x0001u);
    EXPECT_EQ(manager().readIndividualAddressKnxNetIp(), 0x11FE);
    EXPECT_FALSE(manager().readProgrammingMode());
    // Comm mode 00 is reported as layer 1, the link layer value.
    EXPECT_EQ(manager().readLayer(), 1u);
    // Bits 0-3 of PID_COMM_MODES_SUPPORTED are link layer, bus monitor, raw and local transport layer.
    EXPECT_EQ(manager().readSupportedLayers(), 0x27u);
    // 00 10 sets none of bits 0-3, so no layer is reported and the result is 0.
    device().setProperty(8, 64, hexBytes("00 10"));
    EXPECT_EQ(manager().readSupportedLayers(), 0u);
}

TEST_F(EmiCTest, WritesAreReadBack)
{
    // 0x1203 is split: high byte 0x12 goes into property 57 and low byte 0x03 into property 58.
    manager().writeIndividualAddress(0x1203);
    EXPECT_EQ(device().getProperty(0, 57), hexBytes("12"));
    EXPECT_EQ(device().getProperty(0, 58), hexBytes("03"));
    manager().writeSerialNumber(hexBytes("00 C5 0A 0B 0C 0D"));
    manager().writeManufacturerId(0x0083);
    manager().writePlDomainAddress(0x00AB);
    manager().writeErrorFlags(0xFF);
    manager().writeIndividualAddressKnxNetIp(0x1201);
    EXPECT_EQ(manager().readSerialNumber(), hexBytes("00 C5 0A 0B 0C 0D"));
    EXPECT_EQ(manager().readManufacturerId(), 0x0083);
    EXPECT_EQ(device().getProperty(0, 53), hexBytes("FF"));
    EXPECT_EQ(device().getProperty(11, 52), hexBytes("12 01"));

    // From here on writes leave the stored values unchanged, so each write's read-back differs and
    // it throws with code 0x1008 and a message naming the property.
    device().setIgnoreWrites(true);
    const auto failed = thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeSerialNumber(hexBytes("01 02 03 04 05 06")); });
    EXPECT_EQ(failed.code(), 0x1008);
    EXPECT_EQ(failed.message(), "Serial number was not written");
    EXPECT_EQ(thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeIndividualAddress(0x1001); }).message(),
              "Individual address was not written");
}

TEST_F(EmiCTest, LayerWritesMapToTheCommModeByte)
{
    // writeLayer returns the layer read back after writing: LayerBusmonitor writes comm mode 01,
    // which reads back as 2.
    EXPECT_EQ(manager().writeLayer(LayerBusmonitor), 2u);
    EXPECT_EQ(device().getProperty(8, 52), hexBytes("01"));
    // LayerTransportLocal writes comm mode 06, which reads back as 32.
    EXPECT_EQ(manager().writeLayer(LayerTransportLocal), 32u);
    EXPECT_EQ(device().getProperty(8, 52), hexBytes("06"));

    // Layer none is not checked: the layer read back is the result.
    EXPECT_EQ(manager().writeLayer(LayerNone), 0x8000u);
    // With comm mode 00 stored and writes ignored, LayerNone still returns the read-back 1 without
    // throwing, while the checked LayerRaw write throws.
    device().setProperty(8, 52, hexBytes("00"));
    device().setIgnoreWrites(true);
    EXPECT_EQ(manager().writeLayer(LayerNone), 1u);
    EXPECT_EQ(thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeLayer(LayerRaw); }).message(),
              "Layer was not written");

    // Emptied so that the next check proves LayerTransport is refused before any request reaches
    // the interface.
    device().clearJournal();
    EXPECT_THROW(manager().writeLayer(LayerTransport), UnsupportedLayerException);
    EXPECT_TRUE(setup.requests().empty());
    // Comm mode 05 maps to no layer, so reading it throws as well.
    device().setProperty(8, 52, hexBytes("05"));
    EXPECT_THROW(manager().readLayer(), UnsupportedLayerException);
}

TEST_F(EmiCTest, AMissingConfirmationIsATelegramTimeOutAfterOneSecond)
{
    // The interface stays quiet, so the manager waits out its confirmation timeout.
    device().setSilent(true);
    const auto start = std::chrono::steady_clock::now();
    const auto read = thrownBy<TelegramTimeoutException>([&] { manager().readMaskVersion(); });
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound leaves 50 ms of slack below the one-second wait.
    EXPECT_GE(waited, std::chrono::milliseconds(950));
    // Generous for a loaded machine, yet far below a second wait or a stuck receive.
    EXPECT_LT(waited, std::chrono::seconds(5));
    // Timeouts carry code 0x1017 and name the confirmation that was awaited.
    EXPECT_EQ(read.code(), 0x1017);
    EXPECT_EQ(read.message(), "M_PropRead.Con");
    EXPECT_EQ(thrownBy<TelegramTimeoutException>([&] { manager().writeErrorFlags(1); }).message(), "M_PropWrite.Con");
}

TEST_F(EmiCTest, TheFirstReadConfirmationDecides)
{
    // Another property's confirmation ends the read at once.
    device().setTamper(replaceAnswers(hexBytes("FC 00 00 01 0C"), {{hexBytes("FB 00 00 01 0D 10 01 00 C5")}}));
    auto wrong = thrownBy<InvalidTelegramException>([&] { manager().readManufacturerId(); });
    // Invalid answers use code 0x1016, and the message names the object type and property id of
    // the request, not those of the answer.
    EXPECT_EQ(wrong.code(), 0x1016);
    EXPECT_EQ(wrong.message(), "Read local device mgmt failed (ot=0, pid=12)");

    // The data must have the size asked for.
    device().setTamper(replaceAnswers(hexBytes("FC 00 00 01 0C"), {{hexBytes("FB 00 00 01 0C 10 01 00")}}));
    // A single data byte 00 where the two-byte manufacturer id needs two gives the same message,
    // with no error text appended.
    EXPECT_EQ(thrownBy<InvalidTelegramException>([&] { manager().readManufacturerId(); }).message(),
              "Read local device mgmt failed (ot=0, pid=12)");

    // A negative confirmation names its error.
    device().setTamper({});
    // Without the property the scripted interface answers negatively, and its error text follows
    // the message.
    device().removeProperty(0, 12);
    EXPECT_EQ(thrownBy<InvalidTelegramException>([&] { manager().readManufacturerId(); }).message(),
              "Read local device mgmt failed (ot=0, pid=12): Negative response: Property not exist");
    // A confirmation with count 0 and no byte after the start index is negative but carries no
    // error code.
    device().setTamper(replaceAnswers(hexBytes("FC 00 00 01 0C"), {{hexBytes("FB 00 00 01 0C 00 01")}}));
    EXPECT_EQ(thrownBy<InvalidTelegramException>([&] { manager().readManufacturerId(); }).message(),
              "Read local device mgmt failed (ot=0, pid=12): Negative response: no error code");
}

TEST_F(EmiCTest, WriteConfirmationsMustNameTheWrittenProperty)
{
    LogCapture log("knx.access.LocalDeviceManagementEmiC");

    // Accepted in place of M_PropWrite.con, each with a warning.
    device().setTamper(replaceAnswers(hexBytes("F6 00 00 01 0C"), {{hexBytes("FB 00 00 01 0C 10 01 00 42")}}));
    // The write request (F6, property 0C) is answered with a read confirmation FB for the same
    // property, count and start, and the write is accepted.
    EXPECT_NO_THROW(manager().writeManufacturerId(0x0042));
    // An answer whose message code is 00 is accepted in the same way.
    device().setTamper(replaceAnswers(hexBytes("F6 00 00 01 0C"), {{hexBytes("00 00 00 01 0C 10 01")}}));
    EXPECT_NO_THROW(manager().writeManufacturerId(0x0043));
    // Each workaround logs exactly one warning for the one answer it accepted.
    EXPECT_EQ(log.count("Workaround accept a M_PropRead_Con."), 1);
    EXPECT_EQ(log.count("Workaround accept a telegram with message code = 0."), 1);

    // A confirmation of another property, instance or start index does not count.
    for (const char* other : {"F5 00 00 01 0D 10 01", "F5 00 00 02 0C 10 01", "F5 00 00 01 0C 10 02",
                              "FB 00 08 01 0C 10 01 00 44"}) {
        // In turn: property 0D, instance 02, start 02, and object type 00 08. None of these
        // matches the write, so each write waits until M_PropWrite.Con times out.
        device().setTamper(replaceAnswers(hexBytes("F6 00 00 01 0C"), {{hexBytes(other)}}));
        EXPECT_EQ(thrownBy<TelegramTimeoutException>([&] { manager().writeManufacturerId(0x0044); }).message(),
                  "M_PropWrite.Con")
            << other;
    }

    // A negative confirmation of the property is a failed write.
    device().setTamper({});
    // Reset with false as the last argument, so the interface refuses writes to it and the text of
    // its negative answer becomes the exception message.
    device().setProperty(0, 12, hexBytes("00 C5"), 0, false);
    const auto refused = thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeManufacturerId(0x0045); });
    EXPECT_EQ(refused.message(), "Negative response: Read only");
}

TEST_F(EmiCTest, AdditionalIndividualAddressesTravelInChunksOfFive)
{
    // Twelve addresses 0x1101 to 0x110C, two bytes each, high byte first.
    Bytes twelve;
    for (unsigned char i = 1; i <= 12; ++i) {
        twelve.push_back(0x11);
        twelve.push_back(i);
    }
    device().setProperty(11, 53, twelve, 2);
    const std::vector<unsigned short> addresses = manager().readAdditionalIndividualAddresses();
    ASSERT_EQ(addresses.size(), 12u);
    EXPECT_EQ(addresses.front(), 0x1101);
    EXPECT_EQ(addresses.back(), 0x110C);
    // First a read with count 1 at start 0 for the entry count, then chunks of at most five: 5
    // from 1, 5 from 6 and the last 2 from 11, 12 in all.
    EXPECT_EQ(setup.requests(), (std::vector<std::string>{"FC 00 0B 01 35 10 00", "FC 00 0B 01 35 50 01",
                                                          "FC 00 0B 01 35 50 06", "FC 00 0B 01 35 20 0B"}));

    // The list is written from start index 1 and compared whole with what the interface reports.
    device().clearJournal();
    // The interface still holds twelve entries, so the two-entry list read back differs from what
    // was written and the write throws.
    EXPECT_EQ(thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeAdditionalIndividualAddresses({0x1201, 0x1202}); })
                  .message(),
              "Additional individual addresses was not written");
    // One write of count 2 from start 1 that carries both addresses.
    EXPECT_EQ(setup.requests().front(), "F6 00 0B 01 35 20 01 12 01 12 02");
    // After the list is emptied, writing two entries makes the read-back match.
    device().setProperty(11, 53, {}, 2);
    manager().writeAdditionalIndividualAddresses({0x1201, 0x1202});
    EXPECT_EQ(manager().readAdditionalIndividualAddresses(), (std::vector<unsigned short>{0x1201, 0x1202}));

    // An empty list writes nothing and passes only when the interface has no entries.
    device().clearJournal();
    // The interface holds two entries, so the empty list mismatches, and the first request is a
    // read (FC) because no write is sent.
    EXPECT_THROW(manager().writeAdditionalIndividualAddresses({}), WriteLocalDeviceMgmtException);
    EXPECT_EQ(setup.requests().front().substr(0, 2), "FC");
    device().setProperty(11, 53, {}, 2);
    EXPECT_NO_THROW(manager().writeAdditionalIndividualAddresses({}));

    // One entry by its zero-based index, without a read-back.
    device().clearJournal();
    // Zero-based index 2 goes out as start index 3 with count 1, and the journal holds only that
    // single write.
    manager().writeAdditionalIndividualAddress(2, 0x1203);
    EXPECT_EQ(setup.requests(), std::vector<std::string>{"F6 00 0B 01 35 10 03 12 03"});

    std::vector<unsigned short> tooMany(256, 0x1100);
    EXPECT_THROW(manager().writeAdditionalIndividualAddresses(tooMany), WriteLocalDeviceMgmtException);
}

TEST_F(EmiCTest, DeviceNamesTravelAsThirtyLatin1Bytes)
{
    // ü is stored as the Latin-1 byte FC, and the 14 bytes are padded with zeros to the fixed 30.
    manager().writeDeviceName("Schalter Küche");
    Bytes expected = hexBytes("53 63 68 61 6C 74 65 72 20 4B FC 63 68 65");
    expected.resize(30, 0);
    EXPECT_EQ(device().getProperty(11, 76), expected);
    EXPECT_EQ(manager().readDeviceName(), "Schalter Küche");
    const std::vector<std::string> requests = setup.requests();
    // The 30 bytes go out as three writes of count 10 (A0) from start 1, 11 (0B) and 21 (15); the
    // first 20 characters of a request hold its first seven hex bytes.
    EXPECT_EQ(requests[0].substr(0, 20), "F6 00 0B 01 4C A0 01");
    EXPECT_EQ(requests[1].substr(0, 20), "F6 00 0B 01 4C A0 0B");
    EXPECT_EQ(requests[2].substr(0, 20), "F6 00 0B 01 4C A0 15");

    // Only the first 30 of the 35 characters are stored, so the read-back differs and the write
    // fails, leaving thirty x.
    EXPECT_EQ(thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeDeviceName(std::string(35, 'x')); }).message(),
              "Device name was not written");
    EXPECT_EQ(manager().readDeviceName(), std::string(30, 'x'));
    // € has no Latin-1 byte and is stored as '?', so the read-back differs and the stored name
    // keeps the '?'.
    EXPECT_THROW(manager().writeDeviceName("Zähler €"), WriteLocalDeviceMgmtException);
    EXPECT_EQ(manager().readDeviceName(), "Zähler ?");
}

TEST_F(EmiCTest, ProgrammingModeChangesBitZeroOnly)
{
    manager().writeProgrammingMode(true);
    // Only bit zero is set: 0x80 becomes 0x81.
    EXPECT_EQ(device().getProperty(0, 54), hexBytes("81"));
    EXPECT_TRUE(manager().readProgrammingMode());
    device().setIgnoreWrites(true);
    EXPECT_EQ(thrownBy<WriteLocalDeviceMgmtException>([&] { manager().writeProgrammingMode(false); }).message(),
              "Device status was not written");
}

TEST_F(EmiCTest, RfDomainAddressFallsBackToTheDomainAddressOnMask20F0)
{
    LogCapture log("knx.access.LocalDeviceManagementEmiC");
    // Mask version 0x20F0 is the one on which the RF domain address falls back.
    device().setMaskVersion(0x20F0);
    // Six-byte domain address that the fallback returns.
    device().setProperty(0, 70, hexBytes("00 FA 12 34 56 78"));

    // The port holds no mask version yet: it reads it through the manager on the same thread.
    ASSERT_TRUE(setup.port.isPropertyEmpty(keys::MaskVersion));
    // Property 82 of object 0 does not exist here, so on mask 0x20F0 the manager reads property 70
    // instead and logs the workaround once.
    EXPECT_EQ(manager().readRfDomainAddress(), hexBytes("00 FA 12 34 56 78"));
    // The mask version the manager read is now stored on the port.
    EXPECT_EQ(setup.port.getProperty(keys::MaskVersion).convert<unsigned int>(), 0x20F0u);
    EXPECT_EQ(log.count("Use workaround read RF domain address via PID_DOMAIN_ADDRESS."), 1);

    // The write goes to property 70 as well.
    manager().writeRfDomainAddress(hexBytes("00 FA 0A 0B 0C 0D"));
    EXPECT_EQ(device().getProperty(0, 70), hexBytes("00 FA 0A 0B 0C 0D"));

    // With another mask version the first failure reaches the caller.
    setup.port.removeProperty(keys::MaskVersion);
    // A different mask version, and because the port's copy was removed it is read again.
    device().setMaskVersion(0x2311);
    EXPECT_EQ(thrownBy<InvalidTelegramException>([&] { manager().readRfDomainAddress(); }).message(),
              "Read local device mgmt failed (ot=0, pid=82): Negative response: Property not exist");
}

TEST_F(EmiCTest, AddressTableLengthIsRefused)
{
    const auto refused = thrownBy<UnsupportedLocalDeviceMgmtPropertyException>([&] { manager().writeAddressTableLength(0); });
    // Refused with code 0x1007 before any request is sent.
    EXPECT_EQ(refused.code(), 0x1007);
    EXPECT_EQ(refused.message(), "Address table length is not supported in cEMI");
    EXPECT_TRUE(setup.requests().empty());
}

}  // namespace
}  // namespace talvo::test::ldm
