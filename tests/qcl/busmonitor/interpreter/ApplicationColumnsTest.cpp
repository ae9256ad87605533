// The transport, application and security columns of the telegram interpreter: TPCI and sequence
// numbers, secure APDUs, additional information, and the AL-Data text with its field names, value
// names, float readings and hidden keys.
#include "support/InterpreterTesting.h"
#include "support/LogCapture.h"
#include "vormek/access/busmonitor/TelegramInterpreter.h"

#include <gtest/gtest.h>

namespace {

using namespace talvo::test;
namespace ti = qcl::TelegramInterpreter;
using Poco::Dynamic::Var;
using busmon::Bytes;

// One row of the TPCI table: a label for the trace, the hand-made property values, and the texts
// that tpciText and transportSequenceText must return, where an empty string means the column
// stays blank.
struct TpduCase {
    const char* what;
    KeyValues values;
    const char* tpci;
    const char* sequence;
};

TEST(ApplicationColumns, TpciAndTransportSequence)
{
    // The sequence column follows tpdu.numbered alone: a numbered frame shows seq_no even with no
    // data/control flag, and an unnumbered data frame hides a seq_no it carries. The TPCI text
    // needs both flags, and a control frame whose numbered flag and control_data name no service
    // gives an empty TPCI. Numbered with control data 0 shows only "2", while unnumbered with 0 is
    // "Open".
    const TpduCase cases[] = {
        {"T_Connect", {{"tpdu.data_control_flag", 1}, {"tpdu.numbered", 0}, {"tpdu.control_data", 0}}, "Open", ""},
        {"T_Disconnect", {{"tpdu.data_control_flag", 1}, {"tpdu.numbered", 0}, {"tpdu.control_data", 1}}, "Close", ""},
        {"T_Ack 3", {{"tpdu.data_control_flag", 1}, {"tpdu.numbered", 1}, {"tpdu.control_data", 2},
            {"tpdu.seq_no", 3}}, "T-Ack", "3"},
        {"T_Nack 15", {{"tpdu.data_control_flag", 1}, {"tpdu.numbered", 1}, {"tpdu.control_data", 3},
            {"tpdu.seq_no", 15}}, "T-Nack", "15"},
        {"numbered control with control data 0", {{"tpdu.data_control_flag", 1}, {"tpdu.numbered", 1},
            {"tpdu.control_data", 0}, {"tpdu.seq_no", 2}}, "", "2"},
        {"unnumbered control with control data 2", {{"tpdu.data_control_flag", 1}, {"tpdu.numbered", 0},
            {"tpdu.control_data", 2}}, "", ""},
        {"unnumbered data keeps its sequence number out", {{"tpdu.data_control_flag", 0}, {"tpdu.numbered", 0},
            {"tpdu.seq_no", 5}}, "U-Data", ""},
        {"numbered data", {{"tpdu.data_control_flag", 0}, {"tpdu.numbered", 1}, {"tpdu.seq_no", 9}}, "N-Data", "9"},
        {"no numbered flag", {{"tpdu.data_control_flag", 0}, {"tpdu.seq_no", 9}}, "", ""},
        {"no data/control flag", {{"tpdu.numbered", 1}, {"tpdu.seq_no", 9}}, "", "9"},
    };
    // Every case runs in one test, so the trace labels a failure with the case it came from.
    for (const TpduCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own collection, so a key that a case leaves out is absent for both
        // calls.
        const auto properties = collectionOf(c.values);
        EXPECT_EQ(ti::tpciText(properties).toStdString(), c.tpci);
        EXPECT_EQ(ti::transportSequenceText(properties).toStdString(), c.sequence);
    }
}

// One row for the three security-related columns: the APCI text, the security service and the
// security sequence number, each checked against the same hand-made collection.
struct SecureCase {
    const char* what;
    KeyValues values;
    const char* apci;
    const char* service;
    const char* sequence;
};

TEST(ApplicationColumns, SecureApdus)
{
    // As a byte vector the sequence number prints as spaced hex pairs. The plain integer in the
    // last-but-one case prints instead as an eight-digit 0x number, so 0x1234 becomes
    // "0x00001234".
    const Var sequence = std::vector<unsigned char>{0x00, 0x00, 0x00, 0x00, 0x01, 0x02};
    // Only the data case (scf 0) puts "Encrypted" in the APCI column. The sync cases name their
    // service but leave the APCI blank, and both an unknown scf and a missing scf give "Unknown".
    // A sequence number still shows without a secure APDU, and then the service column stays
    // empty.
    const SecureCase cases[] = {
        {"data", {{"apdu.frame.name", std::string("SecureApdu")}, {"apdu.scf", 0}, {"apdu.seq_nr", sequence}},
            "Encrypted", "S-Data", "00 00 00 00 01 02"},
        {"sync request", {{"apdu.frame.name", std::string("SecureApdu")}, {"apdu.scf", 2}}, "", "S-Sync.req", ""},
        {"sync response", {{"apdu.frame.name", std::string("SecureApdu")}, {"apdu.scf", 3}}, "", "S-Sync.res", ""},
        {"other control", {{"apdu.frame.name", std::string("SecureApdu")}, {"apdu.scf", 7}}, "", "Unknown", ""},
        {"no control", {{"apdu.frame.name", std::string("SecureApdu")}}, "", "Unknown", ""},
        {"sequence number without a secure APDU", {{"apdu.frame.name", std::string("GroupValueRead")},
            {"apdu.seq_nr", 0x1234u}}, "GrpValRead", "", "0x00001234"},
        {"no APDU", {}, "", "", ""},
    };
    for (const SecureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto properties = collectionOf(c.values);
        EXPECT_EQ(ti::apciText(properties).toStdString(), c.apci);
        EXPECT_EQ(ti::securityServiceText(properties).toStdString(), c.service);
        EXPECT_EQ(ti::securitySequenceText(properties).toStdString(), c.sequence);
    }
    // The same from the bytes of a secure telegram.
    const auto secure = describeSample("secure_apdu");
    // ASSERT ends the test here if the sample is not described as a secure APDU, so the two checks
    // below cannot pass against some other frame.
    ASSERT_EQ(secure.getProperty("apdu.frame.name").convert<std::string>(), "SecureApdu");
    EXPECT_EQ(ti::securityServiceText(secure).toStdString(), "S-Data");
    EXPECT_EQ(ti::securitySequenceText(secure).toStdString(), "00 00 00 00 01 02");
}

TEST(ApplicationColumns, AdditionalInformation)
{
    // A collection without additional information gives an empty column, not a blank.
    EXPECT_EQ(ti::additionalInfoText(collectionOf({})).toStdString(), "");
    // Each entry prints as its abbreviated type, a blank, then its info text, and entries are
    // joined by " | ". The second entry has no info text, so it ends in the blank.
    const auto two = collectionOf({{"additional_info.#_info", 2},
        {"additional_info.0_info.type:description", std::string("Extended Relative Timestamp")},
        {"additional_info.0_info.info:description", std::string("Ticks=66051")},
        {"additional_info.1_info.type:description", std::string("Manufacturer Data")}});
    // "Manufacturer " with its blank is one word, and no key.
    EXPECT_EQ(ti::additionalInfoText(two).toStdString(), "ExtRelTimestamp Ticks=66051 | Manufacturer Data ");
    // A count of one with no descriptions still yields one entry, and that entry is just the
    // separating blank.
    EXPECT_EQ(ti::additionalInfoText(collectionOf({{"additional_info.#_info", 1}})).toStdString(), " ");

    // The second block is appended after the first, so the describer reads both in frame order.
    // The expected text lists them in that order, with the timestamp bytes 0x12 0x34 read as 4660
    // and shown as 04660.
    busmon::LData telegram;
    telegram.additionalInfo = busmon::additionalInfo(0x03, {0x05});
    const Bytes timestamp = busmon::additionalInfo(0x04, {0x12, 0x34});
    telegram.additionalInfo.insert(telegram.additionalInfo.end(), timestamp.begin(), timestamp.end());
    EXPECT_EQ(ti::additionalInfoText(describeKnx(telegram.cemi())).toStdString(),
              "Busmon Seq=5 | RelTimestamp Ticks=04660");
}

// A group value on the bus: the cEMI indication of a write (or response) with the APDU's data.
vormek::utility::PropertyCollection groupValue(unsigned short apci, const Bytes& data)
{
    // A default telegram with only the TPDU replaced. It goes through describeKnx, so the property
    // names come from the describer and not from hand-written keys.
    busmon::LData telegram;
    telegram.tpdu = busmon::apdu(apci, data);
    return describeKnx(telegram.cemi());
}

TEST(ApplicationColumns, GroupValuesWithTheirFloatReading)
{
    // Two data bytes get a reading with two decimals: 0C 1A gives 21.00, and 7F FF gives Err. Four
    // bytes get a reading with no fixed decimals: 41 A8 00 00 gives 21, and 3F C0 00 00 gives 1.5.
    // Three bytes get no reading at all. A reading follows the data after two blanks, and without
    // one the data ends in a single blank. A frame with no data bytes shows the short form
    // "Data=0x01 ".
    const std::pair<vormek::utility::PropertyCollection, const char*> cases[] = {
        {groupValue(0x080, {0x0C, 0x1A}), "Data=0C 1A  Float=21.00"},
        {groupValue(0x080, {0x7F, 0xFF}), "Data=7F FF  Float=Err"},
        {groupValue(0x080, {0x8A, 0x24}), "Data=8A 24  Float=-30.00"},
        {groupValue(0x040, {0x41, 0xA8, 0x00, 0x00}), "Data=41 A8 00 00  Float=21"},
        {groupValue(0x080, {0x3F, 0xC0, 0x00, 0x00}), "Data=3F C0 00 00  Float=1.5"},
        {groupValue(0x080, {0x01, 0x02, 0x03}), "Data=01 02 03 "},
        {groupValue(0x081, {}), "Data=0x01 "},
        {groupValue(0x000, {}), ""},
    };
    for (const auto& [properties, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(ti::applicationDataText(properties).toStdString(), expected);
    }
}

TEST(ApplicationColumns, FloatReadingOfAnUnexpectedValueIsLoggedNotThrown)
{
    // The capture collects what the interpreter's logger writes during this test, so the counts
    // below cover only these calls.
    LogCapture log("qcl.TelegramInterpreter");
    // A vector of unsigned short is not accepted as bytes. The call returns an empty text and logs
    // exactly one warning instead of throwing.
    EXPECT_EQ(ti::getDptData(collectionOf({{"apdu.data", std::vector<unsigned short>{1, 2}}})), "");
    EXPECT_EQ(log.count("Warning in getDptData"), 1);
    // A plain integer and an empty byte vector also give an empty text, but they log nothing. The
    // total of one line below proves it.
    EXPECT_EQ(ti::getDptData(collectionOf({{"apdu.data", 0x0C1A}})), "");
    EXPECT_EQ(ti::getDptData(collectionOf({{"apdu.data", std::vector<unsigned char>{}}})), "");
    EXPECT_EQ(log.lines().size(), 1u);
}

// A property service from 1.1.5 to 1.2.1 in a connection, with the APDU's bytes.
vormek::utility::PropertyCollection propertyService(unsigned short apci, const Bytes& data)
{
    busmon::LData telegram;
    // The destination is individual, so the describer reads it as a device address and not as a
    // group.
    telegram.groupDestination = false;
    telegram.destination = 0x1201;
    // numbered(0, …) wraps the APDU in a numbered TPDU with sequence number 0, as a
    // connection-oriented property service would carry.
    telegram.tpdu = busmon::numbered(0, busmon::apdu(apci, data));
    return describeKnx(telegram.cemi());
}

TEST(ApplicationColumns, FieldsWithTheNamesOfTheirValues)
{
    // A value name in parentheses appears only where one is known. Object index 0 names the device
    // and PID 101 as Ch01Param, but at object index 3 PID 101 gets no name while PID 11 still
    // reads SerNo. Every field ends in a blank, so each expected text has a trailing one.
    const std::pair<vormek::utility::PropertyCollection, const char*> cases[] = {
        {propertyService(0x3D5, {0x00, 0x65, 0x10, 0x01}), "ObjIdx=0(Dev) PID=101(Ch01Param) No=1 StrtIdx=1 "},
        {propertyService(0x3D5, {0x03, 0x65, 0x10, 0x01}), "ObjIdx=3 PID=101 No=1 StrtIdx=1 "},
        {propertyService(0x3D5, {0x03, 0x0B, 0x10, 0x01}), "ObjIdx=3 PID=11(SerNo) No=1 StrtIdx=1 "},
        {propertyService(0x3D6, {0x00, 0x0B, 0x10, 0x01, 0x00, 0xFA, 0x01, 0x02, 0x03, 0x04}),
            "ObjIdx=0(Dev) PID=11(SerNo) No=1 StrtIdx=1 Data=00 FA 01 02 03 04 "},
        {propertyService(0x300, {}), "DescType=0x00(Mask) "},
        {propertyService(0x340, {0x07, 0xB0}), "DescType=0x00(Mask) DevDesc=07 B0 "},
        {propertyService(0x381, {0x07, 0x00}), "Resp=0 Type=1 Erase=7(FactoryWithoutIA) ChNo=0x00 "},
        {propertyService(0x1CC, {0x00, 0x07, 0x00, 0x10, 0x33, 0x01, 0x00, 0x01}),
            "ObjType=7(LTE) ObjInst=1 PID=51(ConfigLte) No=1 StrtIdx=1 "},
        {describeKnx(busmon::propertyMessage(busmon::code::MPropReadCon, 0x0008, 1, 0x34, 0, 1, {0x07})),
            "ObjType=8(cEMI) ObjInst=1 PID=52(ComMode) No=0 StrtIdx=1 Error=7(PropNotExist) "},
        {describeKnx(busmon::propertyMessage(busmon::code::MPropReadReq, 0x0000, 1, 0x0B, 1, 1)),
            "ObjType=0(Dev) ObjInst=1 PID=11(SerNo) No=1 StrtIdx=1 "},
        // An empty value: left out of a local management frame, shown in an APDU.
        {collectionOf({{"frame.protocol", std::string("knx")}, {"frame.name", std::string("GenericMPropWithData")},
            {"message_code", 0xF6}, {"interface_object_type", static_cast<unsigned short>(0)},
            {"data", std::vector<unsigned char>{}}}), "ObjType=0(Dev) ObjInst=is empty PID=is empty No=is empty StrtIdx=is empty "},
        {describeSample("secure_apdu"), "Data= MsgAuthenticationCode=11 22 33 44 "},
    };
    for (const auto& [properties, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(ti::applicationDataText(properties).toStdString(), expected);
    }
}

// One lookup row. prefix is put in front of context keys such as object_index or object_type when
// the name of a value depends on them, as with "apdu." together with apdu.object_index.
TEST(ApplicationColumns, ValueNamesByFrameAndField)
{
    struct Case {
        const char* frame;
        const char* field;
        unsigned int value;
        KeyValues values;
        const char* prefix;
        const char* expected;
    };
    // A name exists only for a known pair of frame and field. Descriptor type 2 is named and 1 is
    // not, and channel 4 is named on ADCRead while channel 2 on ADCResponse is not. Property names
    // need their context key, and an object type given as text gives no name. Fields without a
    // table, such as address or data, give an empty name.
    const Case cases[] = {
        {"DeviceDescriptorResponse", "descriptor_type", 2, {}, "", "Easy"},
        {"DeviceDescriptorRead", "descriptor_type", 63, {}, "", "Err"},
        {"DeviceDescriptorRead", "descriptor_type", 1, {}, "", ""},
        {"RestartType1", "erase_code", 8, {}, "", "Persistently"},
        {"RestartType1", "erase_code", 9, {}, "", ""},
        {"RestartType1Response", "error_code", 3, {}, "", "ChNum"},
        {"ADCRead", "channel_nr", 4, {}, "", "PEI"},
        {"ADCResponse", "channel_nr", 2, {}, "", ""},
        {"PropertyDescriptionResponse", "type", 4, {}, "", "UInt"},
        {"PropertyValueWrite", "property_id", 101, {{"apdu.object_index", 0}}, "apdu.", "Ch01Param"},
        {"PropertyValueWrite", "property_id", 101, {}, "apdu.", ""},
        {"SystemNetworkParameterRead", "object_type", 0, {}, "", "Dev"},
        {"NetworkParameterResponse", "pid", 11, {{"apdu.object_type", 0}}, "apdu.", "SerNo"},
        {"NetworkParameterResponse", "pid", 11, {{"apdu.object_type", std::string("zero")}}, "apdu.", ""},
        {"PropertyExtDescriptionResponse", "pdt", 0x12, {}, "", "Gen02"},
        {"FunctionPropertyExtCommand", "property_id", 52, {{"interface_object_type", 7}}, "", "LteRoutTab"},
        {"GenericMPropNegative", "error", 7, {}, "", "PropNotExist"},
        {"MemoryExtReadResponse", "return_code", 0, {}, "", "Success"},
        {"MemoryExtReadResponse", "address", 0, {}, "", ""},
        {"GroupValueWrite", "data", 0, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.frame) + " " + c.field);
        EXPECT_EQ(ti::fieldValueName(c.frame, c.field, c.value, collectionOf(c.values), c.prefix), c.expected);
    }
}

TEST(ApplicationColumns, ShortPropertyNames)
{
    // Object 0 names PIDs 101 to 132 Ch01Param to Ch32Param, since 132 − 101 + 1 = 32, and 133
    // gets nothing. Object 16 runs from 61 as Str001 to 260 as Str200, since 260 − 61 + 1 = 200,
    // and 261 is UsrProp. An unknown object type gives no name.
    const std::tuple<unsigned int, unsigned int, const char*> cases[] = {
        {0, 101, "Ch01Param"}, {0, 132, "Ch32Param"}, {0, 133, ""}, {16, 61, "Str001"}, {16, 260, "Str200"},
        {16, 261, "UsrProp"}, {3, 11, "SerNo"}, {7, 51, "ConfigLte"}, {6, 56, "RoutTabCtrl"},
        {99, 70, ""},
    };
    for (const auto& [objectType, propertyId, expected] : cases) {
        SCOPED_TRACE(std::to_string(objectType) + "/" + std::to_string(propertyId));
        EXPECT_EQ(ti::shortPropertyName(objectType, propertyId), expected);
    }
}

TEST(ApplicationColumns, FormatFieldShowsNameValueAndSuffix)
{
    // The descriptions give process_time a suffix and set the display modes: hex for object_index
    // and decimal for text.
    const vormek::frame::FieldDescriptions descriptions{{"process_time.suffix", std::string("s")},
        {"object_index.prefered_display_mode", std::string("hex")}, {"text.prefered_display_mode", std::string("dec")}};
    // The suffix follows the value (5 gives "5s"), and object_index shows in hex as 0x1A. An empty
    // string is left out unless alwaysShow is set, and then the name still shows, with its suffix
    // if it has one. An empty Var shows "is empty" even without alwaysShow. A value with %1 %2
    // stays literal, so the value is never used as a format template.
    const std::tuple<std::string, Var, bool, const char*> cases[] = {
        {"process_time", static_cast<unsigned short>(5), false, "Process=5s"},
        {"object_index", static_cast<unsigned char>(0x1A), false, "ObjIdx=0x1A"},
        {"text", std::string(), false, ""},
        {"text", std::string(), true, "Text="},
        {"process_time", std::string(), true, "Process=s"},
        {"text", Var(), false, "Text=is empty"},
        {"text", std::string("50%1 %2"), false, "Text=50%1 %2"},
    };
    for (const auto& [field, value, alwaysShow, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(ti::formatField(descriptions, field, value, alwaysShow).toStdString(), expected);
    }
}

// Keys that an authorize request, a key write or a function property service to the FDSK carries
// never reach the column, whatever frame carried them; other data is shown.
TEST(ApplicationColumns, KeysAreHidden)
{
    // Sixteen bytes that all start their groups with A1, so any leak of the key shows up in the
    // text searches below.
    const Bytes fdsk{0xA1, 0xB2, 0xC3, 0xD4, 0xA1, 0xB2, 0xC3, 0xD4, 0xA1, 0xB2, 0xC3, 0xD4, 0xA1, 0xB2, 0xC3, 0xD4};
    Bytes fdskWrite{0x00, 0x11, 0x00, 0x10, 0xFA};  // security object 17, instance 1, property 250
    // The key follows the five header bytes, giving a 21-byte APDU body.
    fdskWrite.insert(fdskWrite.end(), fdsk.begin(), fdsk.end());
    busmon::LData keyWrite;
    keyWrite.groupDestination = false;
    // The same key write is built once and then wrapped in a busmonitor TP1 frame and in a
    // tunnelling request below.
    keyWrite.tpdu = busmon::numbered(1, busmon::apdu(0x3D3, {0x02, 0xA1, 0xB2, 0xC3, 0xD4}));
    const std::pair<vormek::utility::PropertyCollection, const char*> secrets[] = {
        {propertyService(0x3D1, {0x00, 0xA1, 0xB2, 0xC3, 0xD4}), "Key=**"},
        {propertyService(0x3D3, {0x02, 0xA1, 0xB2, 0xC3, 0xD4}), "Key=**"},
        {describeKnx(busmon::busmonitor(keyWrite.tp1Frame())), "Key=**"},
        {describeKnxNetIp(busmon::tunnellingRequest(keyWrite.cemi())), "Key=**"},
        {propertyService(0x1D4, fdskWrite), "Data=**"},
    };
    for (const auto& [properties, hidden] : secrets) {
        const std::string text = ti::applicationDataText(properties).toStdString();
        SCOPED_TRACE(text);
        EXPECT_NE(text.find(hidden), std::string::npos);
        // "A1" is the key's first byte in hex and "161" is the same byte in decimal (0xA1 = 161),
        // so the key may not leak in either display mode.
        EXPECT_EQ(text.find("A1"), std::string::npos);
        EXPECT_EQ(text.find("161"), std::string::npos);
    }
    fdskWrite[4] = 0x01;  // property 1 of the same object: nothing secret
    // The same bytes now appear, so hiding depends on the property id and not on the byte pattern.
    EXPECT_NE(ti::applicationDataText(propertyService(0x1D4, fdskWrite)).toStdString().find("Data=A1 B2"),
              std::string::npos);
}

}  // namespace
