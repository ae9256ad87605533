// tshark as an independent decoder of every application service: one APDU per factory row, and the
// boundary lengths of the length rules, each in a cEMI L_Data.ind inside a KNXnet/IP tunnelling
// request. tshark's service name must be the one our frame name maps to, its APCI ours, and each
// field that both read the same number or bytes, except where the tables below say tshark reads the
// APDU otherwise (ours is kept there).
#include "../support/KnxFrameTestHelpers.h"
#include "frame/knx/Factory.h"
#include "support/ApduSamples.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace vormek::frame;
using namespace vormek::frame::knx;
using namespace talvo::test::knx;
using vormek::utility::PropertyCollection;

namespace {

// tshark's service name for each of our frame names.
const std::map<std::string, std::string> TsharkServiceNames{
    {"GroupValueRead", "GroupValueRead"}, {"GroupValueResponseShort", "GroupValueResp"},
    {"GroupValueResponse", "GroupValueResp"}, {"GroupValueWriteShort", "GroupValueWrite"},
    {"GroupValueWrite", "GroupValueWrite"}, {"ADCRead", "AdcRead"}, {"ADCResponse", "AdcResp"},
    {"MemoryRead", "MemRead"}, {"MemoryResponse", "MemResp"}, {"MemoryWrite", "MemWrite"},
    {"DeviceDescriptorRead", "DevDescrRead"}, {"DeviceDescriptorResponse", "DevDescrResp"},
    {"RestartType0", "Restart"}, {"RestartType1", "RestartReq"}, {"RestartType1Response", "RestartResp"},
    {"IndividualAddressWrite", "IndAddrWrite"}, {"IndividualAddressRead", "IndAddrRead"},
    {"IndividualAddressResponse", "IndAddrResp"}, {"SystemNetworkParameterRead", "SysNwkParamRead"},
    {"SystemNetworkParameterResponse", "SysNwkParamResp"}, {"SystemNetworkParameterWrite", "SysNwkParamWrite"},
    {"PropertyExtValueRead", "PropExtValueRead"}, {"PropertyExtValueResponse", "PropExtValueResp"},
    {"PropertyExtValueWriteCon", "PropExtValueWriteCon"}, {"PropertyExtValueWriteConRes", "PropExtValueWriteConRes"},
    {"PropertyExtValueWriteUnCon", "PropExtValueWriteUnCon"}, {"PropertyExtValueInfoReport", "(none)"},
    {"PropertyExtDescriptionRead", "PropExtDescrRead"},
    {"PropertyExtDescriptionResponse", "PropExtDescrResp"}, {"FunctionPropertyExtCommand", "FuncPropExtCmd"},
    {"FunctionPropertyExtStateRead", "FuncPropExtRead"}, {"FunctionPropertyExtStateResponse", "FuncPropExtResp"},
    {"MemoryExtWrite", "MemExtWrite"}, {"MemoryExtWriteResponse", "MemExtWriteResp"},
    {"MemoryExtRead", "MemExtRead"}, {"MemoryExtReadResponse", "MemExtReadResp"},
    {"UserMemoryRead", "UserMemRead"}, {"UserMemoryResponse", "UserMemResp"}, {"UserMemoryWrite", "UserMemWrite"},
    {"UserMemoryBitWrite", "UserMemBitWrite"}, {"FunctionPropertyCommand", "FuncPropCmd"},
    {"FunctionPropertyStateRead", "FuncPropRead"}, {"FunctionPropertyStateResponse", "FuncPropResp"},
    {"FunctionPropertyStateResponse_Negative", "FuncPropResp"}, {"UserMessageManufacturer0", "UserMsg"},
    {"UserMessageManufacturer1", "UserMsg"}, {"UserMessageManufacturer2", "UserMsg"},
    {"UserMessageManufacturer3", "UserMsg"}, {"UserMessageManufacturer4", "UserMsg"},
    {"UserMessageManufacturer5", "UserMsg"}, {"UserMessageManufacturer6", "UserMsg"},
    {"RoutingTableOpen", "RoutingTableOpen"}, {"RoutingTableRead", "RoutingTableRead"},
    {"RoutingTableResponse", "RoutingTableResp"}, {"RoutingTableWrite", "RoutingTableWrite"},
    {"RouterMemoryRead", "RouterMemRead"}, {"RouterMemoryResponse", "RouterMemResp"},
    {"RouterMemoryWrite", "RouterMemWrite"}, {"RouterStatusRead", "RouterStatusRead"},
    {"RouterStatusResponse", "RouterStatusResp"}, {"RouterStatusWrite", "RouterStatusWrite"},
    {"MemoryBitWrite", "MemBitWrite"}, {"AuthorizeRequest", "AuthReq"}, {"AuthorizeResponse", "AuthResp"},
    {"KeyWrite", "KeyWrite"}, {"KeyResponse", "KeyResp"}, {"PropertyValueRead", "PropValueRead"},
    {"PropertyValueResponse", "PropValueResp"}, {"PropertyValueWrite", "PropValueWrite"},
    {"PropertyDescriptionRead", "PropDescrRead"}, {"PropertyDescriptionResponse", "PropDescrResp"},
    {"NetworkParameterRead", "NwkParamRead"}, {"NetworkParameterResponse", "NwkParamResp"},
    {"NetworkParameterWrite", "NwkParamWrite"}, {"IndividualAddressSerialNumberRead", "IndAddrSerNumRead"},
    {"IndividualAddressSerialNumberResponse", "IndAddrSerNumResp"},
    {"IndividualAddressSerialNumberWrite", "IndAddrSerNumWrite"}, {"DomainAddressWritePl", "DomAddrWrite"},
    {"DomainAddressWriteRf", "DomAddrWrite"}, {"DomainAddressRead", "DomAddrRead"},
    {"DomainAddressResponsePl", "DomAddrResp"}, {"DomainAddressResponseRf", "DomAddrResp"},
    {"DomainAddressSelectiveType0Read", "DomAddrSelRead"}, {"DomainAddressSelectiveType1Read", "DomAddrSelRead"},
    {"GroupPropValueRead", "GroupPropValueRead"}, {"GroupPropValueResponse", "GroupPropValueResp"},
    {"GroupPropValueWrite", "GroupPropValueWrite"}, {"GroupPropValueInfoReport", "GroupPropValueInfo"},
    {"DomainAddressSerialNumberRead", "DomAddrSerNumRead"},
    {"DomainAddressSerialNumberResponsePl", "DomAddrSerNumResp"},
    {"DomainAddressSerialNumberResponseRf", "DomAddrSerNumResp"},
    {"DomainAddressSerialNumberResponseIp", "DomAddrSerNumResp"},
    {"DomainAddressSerialNumberWritePl", "DomAddrSerNumWrite"},
    {"DomainAddressSerialNumberWriteIp", "DomAddrSerNumWrite"},
    {"DomainAddressSerialNumberWriteRf", "DomAddrSerNumWrite"}, {"FileStreamInfoReport", "FileStreamInfo"},
    {"SecureApdu", "DataSec"},
};

// The boundary lengths of the length rules, beside the samples.
const std::vector<ApduSample> Boundaries{
    {"00 40 01", "GroupValueResponse", 0x1},
    {"00 80 01", "GroupValueWrite", 0x2},
    {"03 80 00", "RestartType0", 0xE},
    {"03 81 01 00 00", "RestartType1", 0xE},
    {"02 C9 05 34 00", "FunctionPropertyStateResponse", 0x2C9},
    {"03 E0 00 00 00 00 00", "DomainAddressWritePl", 0x3E0},
    {"03 E3 00 00 00 00 00 00 00 00 00 00 00 00 00", "DomainAddressSelectiveType0Read", 0x3E3},
    {"03 ED 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     "DomainAddressSerialNumberResponseRf", 0x3ED},
    {"03 EE 00 00 00 00 00 00 00 00 00 00 00", "DomainAddressSerialNumberWriteIp", 0x3EE},
    {"03 EE 00 00 00 00 00 00 00 00 00 00 00 00", "DomainAddressSerialNumberWriteRf", 0x3EE},
};

// APDUs that tshark gives another service than we do; ours is kept.
const std::map<std::string, std::string> ServiceDivergences{
    {"01 88 01", "an ADC read on channels 8-63 is AdcRead there; here its 10-bit code 0x188 is unsupported"},
    {"00 C1 11 05", "individual-address services with low bits set are IndAddrWrite there, unsupported here"},
    {"03 80 02 00", "restart type 0 of four bytes or more is the basic Restart there, RestartType1 here"},
    {"03 A1 00", "a restart below four bytes is RestartType0 here whatever its flags, RestartResp there"},
    {"01 D1 00 0B 00 14 19 01 00 01 08", "0x1D1 is missing from tshark's table (it reads AdcResp)"},
    {"02 C5 00 00 00", "0x2C5 is known there and unsupported here"},
    {"02 C6 00 00 00", "0x2C6 is known there and unsupported here"},
    {"03 E5 00 00", "0x3E5 is known there and unsupported here"},
    {"03 E6 00 00", "0x3E6 is known there and unsupported here"},
    {"03 E7 00 00", "0x3E7 is known there and unsupported here"},
};

// Frames whose fields tshark lays out otherwise: only the service and the APCI are compared.
const std::map<std::string, std::string> FieldDivergences{
    {"GroupPropValueRead", "group property value layout"},
    {"GroupPropValueResponse", "group property value layout"},
    {"GroupPropValueWrite", "group property value layout"},
    {"GroupPropValueInfoReport", "group property value layout"},
    {"FileStreamInfoReport", "tshark shows the handle byte as data"},
    {"SecureApdu", "tshark shows the secured payload and its code in fields of its own"},
};
// Field by field: an authorize request's byte 2 is "Level" there and undescribed here; extended
// memory addresses have 24 bits here and 16 bits (cemi.x) there; 0x2F8-0x2FE are the 4-bit "UserMsg"
// there, compared here through the 4-bit form of the APCI.

// Our number field and tshark's, required in tshark's dissection where we describe the field.
const std::map<std::string, std::string> NumberFields{
    {"object_index", "cemi.ox"},   {"property_id", "cemi.pid"},    {"nr_of_elem", "cemi.n"},
    {"start_index", "cemi.x"},     {"write_enabled", "cemi.pw"},
    {"max_nr_of_elem", "cemi.me"}, {"read_level_access", "cemi.ra"}, {"write_level_access", "cemi.wa"},
    {"level", "cemi.level"},       {"channel_nr", "cemi.ad.ch"},    {"read_count", "cemi.adc.n"},
    {"object_type", "cemi.ot"},    {"pid", "cemi.pid"},
};
// The same where tshark shows them for some services only.
// ("type" also names the selective domain-address read's type, which tshark shows as data.)
const std::map<std::string, std::string> OptionalNumberFields{
    {"number", "cemi.n"}, {"address", "cemi.x"}, {"type", "cemi.pdt"}};
// Trailing bytes, which tshark shows as cemi.data.
const std::vector<std::string> TailFields{"data", "device_descriptor", "test_info", "test_info_response"};

// Base 0 lets std::stoul read both the 0x-prefixed hex and the decimal text tshark prints; empty
// text throws std::invalid_argument, hence the emptiness checks before most calls.
unsigned long number(const std::string& text) {
    return std::stoul(text, nullptr, 0);
}

// Builds one datagram per APDU: a fixed cEMI L_Data.ind header, the APDU length byte and the APDU,
// behind a 6-byte KNXnet/IP header and a 4-byte connection header.
Bytes tunnelledIndication(const Bytes& apdu) {
    Bytes cemi = hex("29 00 BC E0 11 01 0A 01");
    // The length byte counts the APDU bytes after the first: 2 for "00 80 0C".
    cemi.push_back(static_cast<unsigned char>(apdu.size() - 1));
    cemi.insert(cemi.end(), apdu.begin(), apdu.end());
    // The total covers the 10 header bytes plus the cEMI part: a three-byte APDU gives 8 + 1 + 3 =
    // 12 cEMI bytes and a length of 22.
    const std::size_t length = 10 + cemi.size();
    // 0x0420 is the tunnelling-request service type, followed by the length high byte first; 04 01
    // 00 00 is the connection header, with channel 1 and sequence 0.
    Bytes datagram{0x06, 0x10, 0x04, 0x20, static_cast<unsigned char>(length >> 8),
                   static_cast<unsigned char>(length & 0xFF), 0x04, 0x01, 0x00, 0x00};
    datagram.insert(datagram.end(), cemi.begin(), cemi.end());
    return datagram;
}

// The word after "source->destination" in tshark's info column.
std::string serviceIn(const std::string& info) {
    // Scans whitespace-separated words; the first one containing "->" makes it return the word
    // after it, so "a->b Svc rest" gives "Svc".
    std::istringstream words(info);
    std::string word;
    while (words >> word)
        if (word.find("->") != std::string::npos && words >> word)
            return word;
    // No "->" word, or nothing after it, gives "", which the caller treats as tshark naming no
    // service.
    return std::string();
}

// The APCIs in one form: a 10-bit code against a 4-bit one is compared by its top four bits.
void expectSameApci(unsigned long ours, unsigned long theirs) {
    // A value of 0xF or less counts as the 4-bit form; ours 0x2F8 against tshark's 4-bit code
    // becomes 0x2F8 >> 6 = 0xB, and when both sides have the same form neither is shifted.
    if (ours > 0xF && theirs <= 0xF)
        ours >>= 6;
    if (theirs > 0xF && ours <= 0xF)
        theirs >>= 6;
    EXPECT_EQ(ours, theirs);
}

// Compares each field we describe with tshark's field for it; ours rules which fields are checked,
// and tshark's value must match wherever the tables require it.
void compareFields(const std::string& name, const PropertyCollection& ours, const std::map<std::string, std::string>& theirs) {
    for (const auto& [key, field] : NumberFields) {
        // String-typed values are not numbers and fields we do not describe have nothing to
        // compare, so both are skipped.
        if (!ours.hasProperty(key) || ours.getProperty(key).type() == typeid(std::string))
            continue;
        // Once we describe a required number, tshark must show it; an empty value fails here
        // rather than throwing in number().
        ASSERT_FALSE(theirs.at(field).empty()) << key;
        EXPECT_EQ(ours.getProperty(key).convert<unsigned long>(), number(theirs.at(field))) << key;
    }
    for (const auto& [key, field] : OptionalNumberFields) {
        // Optional fields are compared only where tshark fills them, since it shows them for some
        // services only.
        if (!ours.hasProperty(key) || theirs.at(field).empty())
            continue;
        unsigned long value = ours.getProperty(key).convert<unsigned long>();
        // rfind with position 0 is a prefix test; extended-memory addresses keep only their low 16
        // bits for tshark's 16-bit cemi.x, so 0x123456 is compared as 0x3456.
        if (name.rfind("MemoryExt", 0) == 0 && key == "address")
            value &= 0xFFFF;
        EXPECT_EQ(value, number(theirs.at(field))) << key;
    }
    // A one-byte "data" value is checked against tshark's cemi.ad number, not against the
    // cemi.data bytes.
    if (ours.hasProperty("data") && ours.getProperty("data").type() == typeid(unsigned char))
        EXPECT_EQ(ours.getProperty("data").convert<unsigned long>(), number(theirs.at("cemi.ad")));
    for (const std::string& key : TailFields) {
        if (!ours.hasProperty(key) || ours.getProperty(key).type() != typeid(Bytes))
            continue;
        Bytes data;
        // For function-property frames that describe a return code, tshark counts that byte as the
        // first byte of cemi.data, so it is put before our tail: return code 0x00 and tail 01 02
        // are compared as 00 01 02.
        if (name.rfind("FunctionProperty", 0) == 0 && ours.hasProperty("return_code"))
            data.push_back(valueOf<unsigned char>(ours, "return_code"));
        const Bytes tail = valueOf<Bytes>(ours, key);
        data.insert(data.end(), tail.begin(), tail.end());
        // Each tail field present as bytes is checked against the same cemi.data text.
        EXPECT_EQ(talvo::test::toHex(data), theirs.at("cemi.data")) << key;
    }
}

}  // namespace

// Every sample and boundary APDU goes through tshark in a single call, and each dissection is
// checked against our own description of the same APDU.
TEST(ApduPeer, TsharkReadsTheSameServiceApciAndFields) {
    std::vector<ApduSample> cases = apduSamples();
    cases.insert(cases.end(), Boundaries.begin(), Boundaries.end());
    // A divergence APDU that is not already a sample is added with an empty name; its expected
    // name is never checked, because such cases leave the loop early.
    for (const auto& divergence : ServiceDivergences)
        if (std::none_of(cases.begin(), cases.end(), [&](const ApduSample& c) { return c.hex == divergence.first; }))
            cases.push_back({divergence.first, "", 0});
    std::vector<Bytes> datagrams;
    for (const ApduSample& c : cases)
        datagrams.push_back(tunnelledIndication(hex(c.hex)));
    // The asked list holds some fields twice, cemi.pid, cemi.n and cemi.x, since two of our keys
    // map to each.
    const std::vector<std::string> fields{"_ws.col.Info", "cemi.ac", "cemi.ax", "cemi.ad", "cemi.data"};
    std::vector<std::string> asked = fields;
    for (const auto& entry : NumberFields)
        asked.push_back(entry.second);
    for (const auto& entry : OptionalNumberFields)
        asked.push_back(entry.second);
    const auto dissections = talvo::test::tsharkFieldsOfEach(datagrams, asked);
    // One dissection per datagram, in order, so dissections[i] belongs to cases[i].
    ASSERT_EQ(dissections.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ApduSample& c = cases[i];
        const auto& theirs = dissections[i];
        SCOPED_TRACE(c.hex + " " + c.name);
        const Bytes apdu = hex(c.hex);
        const PropertyCollection ours = describe(*Factory::create(viewOf(apdu), false));
        const std::string ourName = ours.getProperty("frame.name", std::string()).convert<std::string>();
        const std::string theirService = serviceIn(theirs.at("_ws.col.Info"));
        // For a divergence, tshark must name some service, and ours must be either no frame or a
        // frame whose tshark name differs: "03 A1 00" is RestartType0 here, which maps to
        // "Restart", while tshark reads RestartResp.
        if (ServiceDivergences.count(c.hex)) {
            // Kept as ours: a different or no frame where tshark names a service.
            EXPECT_FALSE(theirService.empty());
            EXPECT_TRUE(ourName.empty() || TsharkServiceNames.at(ourName) != theirService) << ourName;
            continue;
        }
        EXPECT_EQ(ourName, c.name);
        // Asserted before .at so that a frame name missing from the map fails the test instead of
        // throwing std::out_of_range.
        ASSERT_TRUE(TsharkServiceNames.count(ourName)) << ourName;
        EXPECT_EQ(TsharkServiceNames.at(ourName), theirService);
        // tshark puts the APCI in one of two fields; cemi.ac is used when it is filled, cemi.ax
        // otherwise.
        const std::string theirApci = theirs.at("cemi.ac").empty() ? theirs.at("cemi.ax") : theirs.at("cemi.ac");
        ASSERT_FALSE(theirApci.empty());
        expectSameApci(valueOf<unsigned short>(ours, "apci"), number(theirApci));
        // For these frames the service and APCI are checked, while the malformed flag and the
        // field comparisons are skipped.
        if (FieldDivergences.count(ourName))
            continue;
        // Fields are compared only when tshark did not flag the frame as malformed.
        EXPECT_EQ(theirs.at("_ws.malformed"), "");
        compareFields(ourName, ours, theirs);
    }
}
