// The cEMI L_Data view: validity, control field 1, the APDU and the nested description.
#include "frame/FrameException.h"
#include "frame/knx/LPDU.h"
#include "support/KnxFrameTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// A group write of 1/2/1 from 1.1.1 (L_Data.ind).
const char* const GroupWrite = "29 00 BC E0 11 01 0A 01 01 00 81";

// Calling rfind at position 0 only matches at the start, so this is a starts-with test:
// "tpdu.numbered" matches "tpdu.".
bool hasKeyWithPrefix(const PropertyCollection& properties, const std::string& prefix) {
    const auto keys = keysOf(properties);
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return key.rfind(prefix, 0) == 0; });
}

// Describes until the exception that the description lets out; returns its code (0 for none).
int describeInto(const LPDU& lpdu, PropertyCollection& properties) {
    // The collection keeps whatever was written before the throw, and callers inspect that partial
    // state.
    return codeThrownBy([&] { lpdu.toProperties(properties); });
}

}  // namespace

TEST(Lpdu, GroupWriteTakenApart) {
    // Layout: message code, additional-info length 00, control fields at offsets 2 and 3, source
    // 11 01, destination 0A 01, NPDU length 01, then TPCI 00 and 81.
    const Bytes telegram = hex(GroupWrite);
    LPDU lpdu(telegram.data(), telegram.size(), true);
    EXPECT_TRUE(lpdu.isValid());
    // With no additional information, control field 1 sits at offset 2.
    EXPECT_EQ(lpdu.getControlField1().getData(), telegram.data() + 2);
    // Priority is bits 3 to 2 of 0xBC: (0xBC >> 2) & 3 = 3.
    EXPECT_EQ(lpdu.getControlField1().getPriority(), 3);
    EXPECT_TRUE(lpdu.hasApdu());

    // The APDU starts at the TPCI octet, offset 9, and with false refers into the telegram.
    const Buffer apdu = lpdu.getApdu(false);
    EXPECT_EQ(apdu.getBytes(), hex("00 81"));
    EXPECT_EQ(apdu.getData(), telegram.data() + 9);
    const Buffer copy = lpdu.getApdu(true);
    EXPECT_EQ(copy.getBytes(), hex("00 81"));
    // With true the APDU buffer owns a copy of its bytes.
    EXPECT_TRUE(copy.isOwning());

    const PropertyCollection properties = describe(lpdu);
    EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), 0x29);
    EXPECT_EQ(valueOf<unsigned char>(properties, "additional_info_length"), 0);
    EXPECT_EQ(valueOf<unsigned short>(properties, "source"), 0x1101);
    EXPECT_EQ(valueOf<unsigned short>(properties, "destination"), 0x0A01);
    EXPECT_EQ(valueOf<std::string>(properties, "frame.name"), "LPDU");
    EXPECT_EQ(valueOf<std::string>(properties, "frame.protocol"), "knx");
    EXPECT_EQ(valueOf<unsigned int>(properties, "frame.size"), 11u);
    EXPECT_EQ(valueOf<Bytes>(properties, "frame.data"), telegram);
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_1.priority"), 3);
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_1.system_broadcast_flag"), 1);
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_1.frame_type_flag"), 1);
    EXPECT_EQ(valueOf<std::string>(properties, "control_field_1.frame.name"), "ControlField1");
    // 0xE0 holds address type 1 in bit 7, hop count 6 in bits 6 to 4 (110) and extended frame
    // format 0 in the low bits.
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_2.hop_count"), 6);
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_2.destination_address_type"), 1);
    // NPDU length 1 counts the bytes after the TPCI octet, here only 81.
    EXPECT_EQ(valueOf<unsigned char>(properties, "npdu.length"), 1);
    EXPECT_EQ(valueOf<unsigned char>(properties, "tpdu.data_control_flag"), 0);
    EXPECT_EQ(valueOf<unsigned char>(properties, "tpdu.numbered"), 0);
    EXPECT_EQ(valueOf<unsigned char>(properties, "tpdu.seq_no"), 0);
    EXPECT_EQ(valueOf<unsigned char>(properties, "tpdu.control_data"), 0);
    EXPECT_EQ(valueOf<std::string>(properties, "additional_info.frame.name"), "AdditionalInfo");
    // An additional-info length of 0 writes no entry count.
    EXPECT_FALSE(properties.hasProperty("additional_info.#_info"));
    // The APDU's frame from the factory.
    EXPECT_EQ(valueOf<Bytes>(properties, "apdu.frame.data"), hex("00 81"));
    EXPECT_EQ(valueOf<unsigned int>(properties, "apdu.frame.size"), 2u);
    EXPECT_EQ(valueOf<std::string>(properties, "apdu.frame.name"), "GroupValueWriteShort");
    // From 00 81 the ten APCI bits are 0x081; its top four bits give 2. The low six bits, 0x81 &
    // 0x3F, give the data value 1.
    EXPECT_EQ(valueOf<unsigned short>(properties, "apdu.apci"), 2);
    EXPECT_EQ(valueOf<unsigned char>(properties, "apdu.data"), 1);
    // Attributes of the nested parts stay in their own collections.
    EXPECT_TRUE(properties.getAttributes().empty());

    // The 18 listed keys, plus 6 control-field flags, 4 TPDU fields and 4 frame keys for each of 5
    // parts, give 48 keys. The list is sorted because keysOf returns keys in sorted order.
    std::vector<std::string> expected{"additional_info_length", "destination", "frame.data", "frame.name",
                                      "frame.protocol", "frame.size", "message_code", "source",
                                      "apdu.frame.data", "apdu.frame.size", "apdu.frame.protocol",
                                      "apdu.frame.name", "apdu.apci", "apdu.data", "npdu.length",
                                      "control_field_2.destination_address_type", "control_field_2.hop_count",
                                      "control_field_2.extended_frame_format"};
    for (const char* field : {"frame_type_flag", "repeat_flag", "system_broadcast_flag", "priority",
                              "acknowledge_request_flag", "confirm_flag"})
        expected.push_back(std::string("control_field_1.") + field);
    for (const char* field : {"data_control_flag", "numbered", "seq_no", "control_data"})
        expected.push_back(std::string("tpdu.") + field);
    for (const char* part : {"additional_info", "control_field_1", "control_field_2", "npdu", "tpdu"})
        for (const char* key : {"frame.data", "frame.size", "frame.protocol", "frame.name"})
            expected.push_back(std::string(part) + "." + key);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keysOf(properties), expected);
}

TEST(Lpdu, DescriptionWritesNestedPartsFirstAndItsBytesLast) {
    const Bytes telegram = hex(GroupWrite);
    PropertyCollection properties;
    std::vector<std::string> order;
    // The signal fires only on keys set directly on this collection, in the order they are set.
    properties.changeSignal().connect(
        [&order](const std::string& key, const Poco::Dynamic::Var&) { order.push_back(key); });
    LPDU(telegram.data(), telegram.size(), true).toProperties(properties);
    // Merged parts raise no change signal; the keys written directly come in this order.
    EXPECT_EQ(order, (std::vector<std::string>{"additional_info_length", "frame.name", "frame.protocol", "message_code",
                                               "source", "destination", "frame.data", "frame.size"}));
}

TEST(Lpdu, ExtendedPropertyReadWithAdditionalInformation) {
    // The additional information is 4 bytes long, so every later offset moves by 4.
    const Bytes telegram = hex("11 04 03 01 A3 FF AC E0 11 01 00 05 09 01 CC 00 0B 00 14 19 01 00 01");
    LPDU lpdu(telegram.data(), telegram.size(), true);
    // Control field 1 sits at 2 + 4 = 6.
    EXPECT_EQ(lpdu.getControlField1().getData(), telegram.data() + 6);
    // The APDU sits at 9 + 4 = 13.
    EXPECT_EQ(lpdu.getApdu(false).getData(), telegram.data() + 13);

    const PropertyCollection properties = describe(lpdu);
    EXPECT_EQ(valueOf<unsigned char>(properties, "additional_info_length"), 4);
    EXPECT_EQ(valueOf<unsigned short>(properties, "source"), 0x1101);
    EXPECT_EQ(valueOf<unsigned short>(properties, "destination"), 0x0005);
    EXPECT_EQ(valueOf<unsigned int>(properties, "additional_info.#_info"), 1u);
    EXPECT_EQ(valueOf<std::string>(properties, "additional_info.0_info.info:description"), "Seq=3 F P");
    EXPECT_EQ(valueOf<unsigned char>(properties, "control_field_1.system_broadcast_flag"), 0);
    EXPECT_EQ(valueOf<std::string>(properties, "apdu.frame.name"), "PropertyExtValueRead");
    EXPECT_EQ(valueOf<unsigned short>(properties, "apdu.apci"), 0x1CC);
    EXPECT_EQ(valueOf<unsigned short>(properties, "apdu.interface_object_type"), 11);
    // Bytes 00 14 19 split into two 12-bit numbers: instance 0x001 and property 0x419.
    EXPECT_EQ(valueOf<unsigned short>(properties, "apdu.property_id"), 0x419);
    EXPECT_EQ(valueOf<unsigned char>(properties, "apdu.nr_of_elem"), 1);
    EXPECT_EQ(valueOf<unsigned short>(properties, "apdu.start_index"), 1);
}

TEST(Lpdu, RadioInformationNamesTheAddressByTheSystemBroadcastBit) {
    // A radio entry before control field 1 0xAC (system broadcast) reads "SN", before 0xBC "DO".
    Bytes telegram = hex("29 0A 02 08 00 05 C1 0B 77 20 3E 05 AC E0 11 01 00 05 01 00 80");
    PropertyCollection properties = describe(LPDU(telegram.data(), telegram.size(), true));
    EXPECT_EQ(valueOf<std::string>(properties, "additional_info.0_info.info:description"),
              "SN=05 C1 0B 77 20 3E LFN=5 Bat=Weak Dir=Bi");
    // 0xAC and 0xBC differ only in bit 4. Its system broadcast flag reads 0 for 0xAC and 1 for
    // 0xBC, so only the address label changes.
    telegram[12] = 0xBC;
    properties = describe(LPDU(telegram.data(), telegram.size(), true));
    EXPECT_EQ(valueOf<std::string>(properties, "additional_info.0_info.info:description"),
              "DO=05 C1 0B 77 20 3E LFN=5 Bat=Weak Dir=Bi");
}

TEST(Lpdu, TelegramEndingInTheTpciOctet) {
    // Ten bytes that end at the TPCI octet are valid, but there is no APCI to build an APDU from.
    const Bytes telegram = hex("29 00 BC E0 11 01 0A 01 00 00");
    const LPDU lpdu(telegram.data(), telegram.size(), true);
    EXPECT_TRUE(lpdu.isValid());
    EXPECT_FALSE(lpdu.hasApdu());
    // getApdu still returns the lone TPCI octet.
    EXPECT_EQ(lpdu.getApdu(false).getSize(), 1u);
    const PropertyCollection properties = describe(lpdu);
    EXPECT_TRUE(hasKeyWithPrefix(properties, "tpdu."));
    // The TPDU is described but no APDU keys are written.
    EXPECT_FALSE(hasKeyWithPrefix(properties, "apdu."));
}

TEST(Lpdu, DescriptionSaysWhenTheLengthByteDisagreesWithTheBytes) {
    struct Case {
        const char* bytes;
        const char* error;
    };
    for (const Case& c : {
             // A mismatched length byte is reported as a property, not thrown. In the last case
             // the length byte says 3, but only 81 follows the TPCI octet.
             Case{GroupWrite, nullptr},
             // Length 0 with a memory answer of 35 bytes behind the TPCI.
             Case{"29 00 B0 60 11 05 11 01 00 42 40 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                  "00 00 00 00 00 00 00 00 00 00 00 00",
                  "cEMI length wrong: NPDU length 0, 35 bytes present"},
             Case{"29 00 BC E0 11 01 0A 01 03 00 81", "cEMI length wrong: NPDU length 3, 1 bytes present"},
         }) {
        const Bytes telegram = hex(c.bytes);
        const PropertyCollection properties = describe(LPDU(telegram.data(), telegram.size(), true));
        // A null error means the key must be absent.
        if (c.error == nullptr)
            EXPECT_FALSE(properties.hasProperty(LengthErrorKey)) << c.bytes;
        else
            EXPECT_EQ(valueOf<std::string>(properties, LengthErrorKey), c.error) << c.bytes;
    }
}

TEST(Lpdu, ValidityNeedsTenBytesAndADataMessageCode) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    // Ten bytes are needed; nine fail even with code 0x29. Among the cases, codes 0x11, 0x29, 0x2E
    // and 0x41 pass, and 0x2B, 0x10, empty input and one byte fail.
    for (const Case& c : {Case{"29 00 BC E0 11 01 0A 01 00", false}, Case{"29 00 BC E0 11 01 0A 01 00 00", true},
                          Case{"11 00 BC E0 11 01 0A 01 00 00", true}, Case{"2E 00 BC E0 11 01 0A 01 00 00", true},
                          Case{"41 00 BC E0 11 01 0A 01 00 00", true}, Case{"2B 00 BC E0 11 01 0A 01 00 00", false},
                          Case{"10 00 BC E0 11 01 0A 01 00 00", false}, Case{"", false}, Case{"29", false}}) {
        const Bytes bytes = hex(c.bytes);
        EXPECT_EQ(LPDU(bytes.data(), bytes.size(), true).isValid(), c.valid) << c.bytes;
    }
}

TEST(Lpdu, NineBytesDescribeEverythingButTheTransportAndApplicationParts) {
    const Bytes telegram = hex("29 00 BC E0 11 01 0A 01 00");
    PropertyCollection properties;
    // Nine bytes are not valid, yet describing them throws nothing. It stops before the transport
    // part, which needs byte 9.
    EXPECT_EQ(describeInto(LPDU(telegram.data(), telegram.size(), true), properties), 0);
    EXPECT_FALSE(hasKeyWithPrefix(properties, "tpdu."));
    EXPECT_FALSE(hasKeyWithPrefix(properties, "apdu."));
    for (const char* prefix : {"npdu.", "control_field_1.", "control_field_2.", "additional_info."})
        EXPECT_TRUE(hasKeyWithPrefix(properties, prefix)) << prefix;
    EXPECT_EQ(valueOf<unsigned int>(properties, "frame.size"), 9u);
}

TEST(Lpdu, AdditionalInformationLengthBeyondTheEnd) {
    // Validity checks only the size and message code, so a length of 0xFF passes here. Control
    // field 1 at 2 + 255 then lies past the 12 bytes.
    const Bytes telegram = hex("29 FF BC E0 11 01 0A 01 01 00 81 00");
    LPDU lpdu(telegram.data(), telegram.size(), true);
    EXPECT_TRUE(lpdu.isValid());
    EXPECT_EQ(codeThrownBy([&] { lpdu.getControlField1(); }), OutOfBoundsCode);
    EXPECT_FALSE(lpdu.hasApdu());
    EXPECT_EQ(codeThrownBy([&] { lpdu.getApdu(false); }), OutOfBoundsCode);

    PropertyCollection properties;
    EXPECT_EQ(describeInto(lpdu, properties), OutOfBoundsCode);
    // Only the four keys written before control field 1 is reached survive the throw.
    EXPECT_EQ(keysOf(properties),
              (std::vector<std::string>{"additional_info_length", "frame.name", "frame.protocol", "message_code"}));
    EXPECT_EQ(valueOf<unsigned char>(properties, "additional_info_length"), 255);
}

TEST(Lpdu, TooShortForTheAddresses) {
    // The control fields at offsets 2 and 3 exist, but the source needs bytes 4 and 5, so
    // describing stops there. frame.data, written last, is never reached.
    const Bytes telegram = hex("11 00 BC E0 11");
    PropertyCollection properties;
    EXPECT_EQ(describeInto(LPDU(telegram.data(), telegram.size(), true), properties), OutOfBoundsCode);
    for (const char* prefix : {"additional_info.", "control_field_1.", "control_field_2."})
        EXPECT_TRUE(hasKeyWithPrefix(properties, prefix)) << prefix;
    EXPECT_FALSE(hasKeyWithPrefix(properties, "npdu."));
    EXPECT_FALSE(properties.hasProperty("frame.data"));
    EXPECT_FALSE(properties.hasProperty("source"));
    EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), 0x11);

    // Seven bytes hold the source at 4 and 5 but not the destination at 6 and 7.
    const Bytes withSource = hex("11 00 BC E0 11 01 0A");
    properties = PropertyCollection();
    EXPECT_EQ(describeInto(LPDU(withSource.data(), withSource.size(), true), properties), OutOfBoundsCode);
    EXPECT_EQ(valueOf<unsigned short>(properties, "source"), 0x1101);
    EXPECT_FALSE(properties.hasProperty("destination"));
}

TEST(Lpdu, SingleByteOrNone) {
    for (const Bytes& telegram : {hex("29"), Bytes()}) {
        LPDU lpdu(telegram.data(), telegram.size(), true);
        PropertyCollection properties;
        // Describing fails before even the message code is written, which leaves the collection
        // empty.
        EXPECT_EQ(describeInto(lpdu, properties), OutOfBoundsCode);
        EXPECT_TRUE(properties.isEmpty());
        EXPECT_FALSE(lpdu.hasApdu());
        EXPECT_FALSE(lpdu.isValid());
        EXPECT_EQ(codeThrownBy([&] { lpdu.getControlField1(); }), OutOfBoundsCode);
        EXPECT_EQ(codeThrownBy([&] { lpdu.getApdu(true); }), OutOfBoundsCode);
    }
}

TEST(Lpdu, DescriptionKeepsKeysTheTargetAlreadyHolds) {
    const Bytes telegram = hex(GroupWrite);
    PropertyCollection properties;
    // A key the merged control-field part would supply is kept. A key written directly, such as
    // message_code, is overwritten.
    properties.setProperty("control_field_1.priority", std::string("kept"));
    properties.setProperty("message_code", std::string("replaced"));
    LPDU(telegram.data(), telegram.size(), true).toProperties(properties);
    EXPECT_EQ(valueOf<std::string>(properties, "control_field_1.priority"), "kept");
    EXPECT_EQ(valueOf<unsigned char>(properties, "message_code"), 0x29);
}

TEST(Lpdu, OwningCopyOutlivesTheCallerBytes) {
    Bytes telegram = hex(GroupWrite);
    // With false the LPDU takes its own copy, so zeroing the caller's bytes below changes nothing
    // it reads.
    LPDU lpdu(telegram.data(), telegram.size(), false);
    std::fill(telegram.begin(), telegram.end(), 0);
    EXPECT_TRUE(lpdu.isValid());
    EXPECT_EQ(lpdu.getControlField1().getPriority(), 3);
    EXPECT_EQ(valueOf<unsigned short>(describe(lpdu), "source"), 0x1101);
}
