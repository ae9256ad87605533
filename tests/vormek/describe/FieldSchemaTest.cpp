// The frame-name registries and the field schemas of every family: the lookups, the vocabulary of
// the entries, and the agreement of each schema with what its frame class writes.
#include "describe/FieldSchema.h"
#include "describe/FrameNameIndex.h"
#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameKeys.h"
#include "frame/ft12/Ft12Frames.h"
#include "frame/ip/IPStructures.h"
#include "frame/kivo/KivoItems.h"
#include "frame/kivo/KivoService.h"
#include "frame/kivosecurity/KivoSecureFrames.h"
#include "frame/knx/ApciViews.h"
#include "frame/knx/ControlField.h"
#include "frame/knx/Factory.h"
#include "frame/knx/MPropFrames.h"
#include "frame/knx/NPDU.h"
#include "frame/knx/TPDU.h"
#include "frame/stack_rpc/YtRpcPacket.h"
#include "frame/usb/HIDReportFrame.h"
#include "support/TestEnvironment.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using namespace vormek::frame;
using vormek::utility::PropertyCollection;
using Names = std::vector<std::string>;

namespace {

// Collects the schema into a fresh map, so each result holds only the entries for one protocol and
// frame name. getFieldDescriptions itself merges into whatever the map already holds, as
// DescriptionsAddToTheCallersMap shows.
FieldDescriptions describe(ProtocolId protocol, const std::string& frameName) {
    FieldDescriptions descriptions;
    getFieldDescriptions(protocol, frameName, descriptions);
    return descriptions;
}

// An absent key reads as "<missing>", so a comparison fails with a readable value instead of
// throwing as at() would. A present value is compared as its string form, so an int entry reads as
// its digits.
std::string text(const FieldDescriptions& descriptions, const std::string& key) {
    const auto found = descriptions.find(key);
    return found == descriptions.end() ? "<missing>" : found->second.toString();
}

// Names are numbered from 1, and 0 means an unknown name. The last KNX name has index 121, which
// is also the registry size. Lookups are exact and case sensitive.
TEST(FrameNameIndex, RegistriesNumberTheirNamesAndKnowNoOthers) {
    const FrameNameIndex& knxNames = *knx::getFrameNameIndex();
    EXPECT_EQ(knxNames.size(), 121u);
    EXPECT_EQ(knxNames.indexOf("ADCRead"), 1);
    EXPECT_EQ(knxNames.indexOf("NPDU"), 75);
    EXPECT_EQ(knxNames.indexOf("NetworkParameterRead"), 76);
    EXPECT_EQ(knxNames.indexOf("MFuncPropStateReadCon"), 56);
    EXPECT_EQ(knxNames.indexOf("MFuncPropCon"), 58);
    EXPECT_EQ(knxNames.indexOf("UserMessageManufacturer6"), 121);
    // A name from another family, the empty name and an upper-case variant of a known name all
    // give 0.
    for (const char* stranger : {"KivoService", "", "ADCREAD"})
        EXPECT_EQ(knxNames.indexOf(stranger), 0) << stranger;

    // Each row names the last name of a registry and its index. The loop expects that index to
    // equal the registry size too, so each registry ends at its own count.
    const std::vector<std::pair<const FrameNameIndex*, std::pair<std::string, int>>> others{
        {kivo::getFrameNameIndex(), {"SetDatapointValueItem", 8}},
        {kivosecurity::getFrameNameIndex(), {"KivoSecureWrapper", 2}},
        {ip::getFrameNameIndex(), {"TunnelingCRI", 12}},
        {stack_rpc::getFrameNameIndex(), {"YtRpcPacketHeader", 13}},
        {usb::getFrameNameIndex(), {"HIDReportFrameStart", 3}},
        {ft12::getFrameNameIndex(), {"VariableLengthFrame", 3}}};
    for (const auto& [index, last] : others) {
        EXPECT_EQ(index->indexOf(last.first), last.second);
        EXPECT_EQ(index->size(), static_cast<std::size_t>(last.second));
    }
}

// Eight threads fetch the KNX registry at the same time. Every pointer they get must equal the one
// fetched afterwards on the main thread, so concurrent first calls must end up sharing one
// registry.
TEST(FrameNameIndex, EveryThreadGetsTheOneRegistry) {
    std::vector<const FrameNameIndex*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = knx::getFrameNameIndex(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const FrameNameIndex* index : seen)
        EXPECT_EQ(index, knx::getFrameNameIndex());
}

TEST(FieldSchema, LookupByProtocolId) {
    // Field names come in the order the frame writes them. Schema entries are keyed
    // "<field>.<attribute>" and their values are strings.
    EXPECT_EQ(getFieldNames(KnxProtocolId, "GroupValueWrite"), (Names{"apci", "data"}));
    const FieldDescriptions write = describe(KnxProtocolId, "GroupValueWrite");
    EXPECT_EQ(write, (FieldDescriptions{{"apci.bit_size", std::string("4")}, {"data.bit_size", std::string("-1")},
                                        {"data.min", std::string("0")}, {"data.max", std::string("14")}}));
    // Only KnxProtocolId knows KNX frame names. Other families, UnknownProtocol and ids outside
    // the known set (10, -1) give empty names and empty descriptions, not an exception.
    for (const ProtocolId other : {KnxNetIpProtocolId, KivoKnxNetIpProtocolId, UnknownProtocol, ProtocolId(10),
                                   ProtocolId(-1)}) {
        EXPECT_TRUE(getFieldNames(other, "GroupValueWrite").empty());
        EXPECT_TRUE(describe(other, "GroupValueWrite").empty());
    }
    // A lower-case spelling finds nothing, and a KNX-style name looked up under the object-server
    // id finds nothing either.
    EXPECT_TRUE(getFieldNames(KnxProtocolId, "groupvaluewrite").empty());
    EXPECT_TRUE(getFieldNames(KivoProtocolId, "KnxFrame").empty());
    // The TCP framing of the object-server protocol answers with the same schemas as the plain
    // protocol. The last check keeps the comparison from passing on two empty results.
    for (const char* name : {"KivoService", "KivoServiceTCP", "ConfigFlags", "DatapointValueItem"}) {
        EXPECT_EQ(getFieldNames(KivoTcpProtocolId, name), getFieldNames(KivoProtocolId, name));
        EXPECT_EQ(describe(KivoTcpProtocolId, name), describe(KivoProtocolId, name));
        EXPECT_FALSE(getFieldNames(KivoProtocolId, name).empty());
    }
}

// The map starts with one key the schema also defines and one key the schema never touches.
TEST(FieldSchema, DescriptionsAddToTheCallersMap) {
    FieldDescriptions map{{"data.max", std::string("99")}, {"other.bit_size", std::string("3")}};
    getFieldDescriptions(KnxProtocolId, "RoutingTableWrite", map);
    // The schema value "11" replaces the caller's "99", while the unrelated key survives.
    EXPECT_EQ(text(map, "data.max"), "11");
    EXPECT_EQ(text(map, "other.bit_size"), "3");
    // A second call on the same map changes nothing, so repeating the lookup is harmless.
    const FieldDescriptions once = map;
    getFieldDescriptions(KnxProtocolId, "RoutingTableWrite", map);
    EXPECT_EQ(map, once);

    // UserMemoryBitWrite defines no data.max, so the caller's "99" stays as it was.
    FieldDescriptions bitWrite{{"data.max", std::string("99")}};
    getFieldDescriptions(KnxProtocolId, "UserMemoryBitWrite", bitWrite);
    EXPECT_EQ(text(bitWrite, "data.max"), "99");
}

// ADCRead has twenty entries, all strings except the enum count. The count is an int, so it can be
// read back with convert<int> as below.
TEST(FieldSchema, KnxEntriesAndTheirTypes) {
    const FieldDescriptions adc = describe(KnxProtocolId, "ADCRead");
    EXPECT_EQ(adc.size(), 20u);
    for (const auto& [key, value] : adc) {
        if (key == "channel_nr.enum.count")
            EXPECT_EQ(value.type(), typeid(int));
        else
            EXPECT_EQ(value.type(), typeid(std::string)) << key;
    }
    // Eight channel names. Each enum key shows its own number followed by a label.
    EXPECT_EQ(adc.at("channel_nr.enum.count").convert<int>(), 8);
    EXPECT_EQ(text(adc, "channel_nr.enum.1.key"), "1 (Bus-Voltage)");
    EXPECT_EQ(text(adc, "channel_nr.enum.4.key"), "4 (PEI-Type)");
    EXPECT_EQ(describe(KnxProtocolId, "ADCResponse").size(), 21u);

    // Enum entries are indexed from 0, while the text shows its own number. So for erase_code,
    // index 0 carries the value "1" and index 3 the key "(4) ...".
    const FieldDescriptions restart = describe(KnxProtocolId, "RestartType1");
    EXPECT_EQ(restart.size(), 23u);
    EXPECT_EQ(restart.at("erase_code.enum.count").convert<int>(), 7);
    EXPECT_EQ(text(restart, "erase_code.enum.0.value"), "1");
    EXPECT_EQ(text(restart, "erase_code.enum.3.key"), "(4) Reset Application Programm");
    EXPECT_EQ(text(restart, "channel_number.prefered_display_mode"), "hex");
    EXPECT_EQ(text(describe(KnxProtocolId, "RestartType1Response"), "process_time.suffix"), "s");

    // Each row pairs a frame name with one key and the exact string the schema holds for it. Flags
    // are the strings "True" and "False", not booleans.
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> entries{
        {"GroupValueRead", {"apci.bit_size", "4"}},
        {"GroupValueWriteShort", {"data.prefered_display_mode", "hex"}},
        {"IndividualAddressResponse", {"apci.bit_size", "10"}},
        {"RoutingTableOpen", {"apci.bit_size", "10"}},
        {"RestartType0", {"restart_type.visible", "False"}},
        {"DomainAddressSelectiveType1Read", {"reserved.visible", "False"}},
        {"DomainAddressResponsePl", {"domain_address.prefered_display_mode", "hex"}},
        {"DomainAddressResponseRf", {"domain_address.bit_size", "48"}},
        {"IndividualAddressWrite", {"new_address.knx_address.is_individual", "True"}},
        {"IndividualAddressSerialNumberWrite", {"new_address.knx_address.is_individual", "True"}},
        {"DomainAddressSelectiveType0Read", {"individual_address_start.knx_address.is_individual", "True"}},
        {"SecureApdu", {"scf.bit_size", "3"}},
        {"MResetReq", {"message_code.bit_size", "8"}},
        {"NPDU", {"length.bit_size", "8"}},
        {"ControlField1", {"frame_type_flag.enum.1.key", "Standard Frame"}},
    };
    // The frame name is streamed on failure, so a broken row can be told from the others.
    for (const auto& [frame, entry] : entries)
        EXPECT_EQ(text(describe(KnxProtocolId, frame), entry.first), entry.second) << frame;

    // GroupValueRead has only its apci width. The absence checks that follow hold that a schema
    // lists just the attributes a field really has, not a common set for every field.
    EXPECT_EQ(describe(KnxProtocolId, "GroupValueRead").size(), 1u);
    EXPECT_EQ(describe(KnxProtocolId, "GroupValueWriteShort").count("data.min"), 0u);
    EXPECT_EQ(describe(KnxProtocolId, "DomainAddressResponseRf").count("domain_address.prefered_display_mode"), 0u);
    const FieldDescriptions bitWrite = describe(KnxProtocolId, "MemoryBitWrite");
    EXPECT_EQ(bitWrite.count("address.prefered_display_mode") + bitWrite.count("data.min"), 0u);
    // The SCF and TPDU parts carry no apci field, unlike the APDU frames above.
    for (const char* part : {"SCF", "TPDU"})
        EXPECT_EQ(describe(KnxProtocolId, part).count("apci.bit_size"), 0u) << part;
    // Manufacturer variants 0 and 6 of the user message share one schema.
    EXPECT_EQ(describe(KnxProtocolId, "UserMessageManufacturer0"), describe(KnxProtocolId, "UserMessageManufacturer6"));

    // The name-only knx::getFieldNames lists fields for these container frames. Yet none of the
    // four has descriptions, and LPDU has no field names either.
    EXPECT_EQ(knx::getFieldNames("AdditionalInfo"), Names{"#_info"});
    EXPECT_EQ(knx::getFieldNames("GenericAdditionalInfo"), (Names{"type", "length", "info"}));
    for (const char* name : {"AdditionalInfo", "GenericAdditionalInfo", "LPDU", "Busmonitor"})
        EXPECT_TRUE(describe(KnxProtocolId, name).empty()) << name;
    EXPECT_TRUE(knx::getFieldNames("LPDU").empty());
}

// Stack-RPC, object-server, host-security and FT1.2 schemas go through the same two lookups, each
// under its own protocol id.
TEST(FieldSchema, OtherFamilies) {
    EXPECT_EQ(getFieldNames(StackRpcProtocolId, "SetAddrFilter").size(), 18u);
    const FieldDescriptions filter = describe(StackRpcProtocolId, "SetAddrFilter");
    EXPECT_EQ(filter.size(), 18u);
    // A bit size is kept as text and may be far larger than a byte or word, here 65536.
    EXPECT_EQ(text(filter, "gr_msk.bit_size"), "65536");
    EXPECT_EQ(getFieldNames(StackRpcProtocolId, "Authorize"),
              (Names{"packet_id", "version", "service", "status", "body_length"}));

    const FieldDescriptions flags = describe(KivoProtocolId, "ConfigFlags");
    EXPECT_EQ(flags.size(), 16u);
    EXPECT_EQ(flags.at("transmit_priority.enum.count").convert<int>(), 4);
    EXPECT_EQ(text(flags, "transmit_priority.enum.1.key"), "Alarm Priority");
    EXPECT_EQ(text(describe(KivoProtocolId, "DatapointValueItem"), "state.prefered_display_mode"), "hex");
    EXPECT_EQ(text(describe(KivoHostSecurityProtocolId, "KivoSecureFailure"), "failure_code.bit_size"), "8");
    // The variable and fixed FT1.2 frames differ in the bit size of their end field: "-1" against
    // "8".
    EXPECT_EQ(text(describe(Ft12ProtocolId, "VariableLengthFrame"), "end.bit_size"), "-1");
    EXPECT_EQ(text(describe(Ft12ProtocolId, "FixedLengthFrame"), "end.bit_size"), "8");

    // In each pair, the first name answers with the same field names and descriptions as the
    // second.
    for (const auto& [protocol, pair] :
         std::vector<std::pair<ProtocolId, std::pair<std::string, std::string>>>{
             {KnxNetIpProtocolId, {"CRD", "CRI"}},
             {KnxNetIpProtocolId, {"DIB", "SupportedServicesDIB"}},
             {UsbProtocolId, {"HIDReportFrame", "HIDReportFramePartial"}}}) {
        EXPECT_EQ(getFieldNames(protocol, pair.first), getFieldNames(protocol, pair.second));
        EXPECT_EQ(describe(protocol, pair.first), describe(protocol, pair.second));
    }
}

// ---------------------------------------------------------------------------------------------
// Every schema agrees with its frame class.

// The keys a frame writes after "frame.name", in the order written, and that name.
struct Written {
    // The last "frame.name" written. It stays empty if the frame never writes one.
    std::string frameName;
    // Keys written after that name, in write order, with every "frame."-prefixed key left out. The
    // list is cleared each time a name is written, so only keys after the final name remain.
    Names fields;
};

// Listens on the collection's change signal while the frame writes. Each key is therefore recorded
// in the order it was written, and that order is what getFieldNames is compared against.
Written describeRecording(const Buffer& frame) {
    PropertyCollection properties;
    Written written;
    // Keys written before the first name are ignored.
    bool named = false;
    properties.changeSignal().connect([&](const std::string& key, const Poco::Dynamic::Var& value) {
        if (key == keys::FrameName) {
            written.frameName = value.toString();
            written.fields.clear();
            named = true;
        } else if (named && key.rfind("frame.", 0) != 0) {
            written.fields.push_back(key);
        }
    });
    frame.toProperties(properties);
    return written;
}

// Requires the schema to list exactly the written fields in the same order and to give each one a
// bit size. It then records the frame name, so callers can count the distinct frames they covered.
void expectSchemaMatches(ProtocolId protocol, const Buffer& frame, std::set<std::string>& covered) {
    const Written written = describeRecording(frame);
    // A fatal failure returns from this helper only, so the frame is neither compared nor counted,
    // while the calling test goes on.
    ASSERT_FALSE(written.frameName.empty());
    EXPECT_EQ(getFieldNames(protocol, written.frameName), written.fields) << written.frameName;
    const FieldDescriptions descriptions = describe(protocol, written.frameName);
    for (const std::string& field : written.fields)
        EXPECT_EQ(descriptions.count(field + ".bit_size"), 1u) << written.frameName << " " << field;
    covered.insert(written.frameName);
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector.
std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every corpus file named "apdu-<frame name>" is turned into a frame by the factory. The name that
// frame writes must match the file name, and 97 distinct names must be covered.
TEST(FieldSchema, KnxSchemasListWhatTheApduFramesWrite) {
    const std::string folder = talvo::test::sourcePath("fuzz/frame_knx/corpus/fuzz_knx_lpdu_factory");
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    std::set<std::string> covered;
    // readdir also returns "." and ".." and any unrelated files, which the prefix test skips.
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("apdu-", 0) != 0)
            continue;
        const std::vector<unsigned char> apdu = readFile(folder + "/" + name);
        const Buffer::Ptr frame = knx::Factory::create(Buffer(apdu), true);
        expectSchemaMatches(KnxProtocolId, *frame, covered);
        // Recording the frame a second time, the name it writes must equal the file name after its
        // prefix.
        EXPECT_EQ("apdu-" + describeRecording(*frame).frameName, name);
    }
    closedir(dir);
    // covered is a set, so two files for the same frame name count once.
    EXPECT_EQ(covered.size(), 97u);
}

// One hand-built frame for each class of the other families. check shares the covered set, so the
// final count is of distinct names.
TEST(FieldSchema, OtherSchemasListWhatTheFramesWrite) {
    using Bytes = std::vector<unsigned char>;
    std::set<std::string> covered;
    const auto check = [&covered](ProtocolId protocol, const AbstractProtocolFrame& frame) {
        expectSchemaMatches(protocol, frame, covered);
    };
    Bytes service{0xF0, 0x85, 0x00, 0x01, 0x00, 0x01, 0x00, 0x05, 0x10, 0x01, 0x01};
    check(KivoProtocolId, kivo::KivoService(service.data(), service.size(), true));
    Bytes tcp{0x06, 0x20, 0xF0, 0x80, 0x00, 0x10, 0x04, 0x00, 0x00, 0x00, 0xF0, 0x01, 0x00, 0x00, 0x00, 0x00};
    check(KivoTcpProtocolId, kivo::KivoServiceTCP(tcp.data(), tcp.size(), true));
    Bytes description{0x00, 0x01, 0x07, 0x5C, 0x01};
    check(KivoProtocolId, kivo::DatapointDescriptionItem(description.data(), description.size(), true));
    Bytes value{0x00, 0x05, 0x10, 0x01, 0x01};
    check(KivoProtocolId, kivo::DatapointValueItem(value.data(), value.size(), true));
    // The same bytes are read as both datapoint value item classes.
    check(KivoProtocolId, kivo::SetDatapointValueItem(value.data(), value.size(), true));
    Bytes text{0x00, 0x02, 'o', 'k'};
    check(KivoProtocolId, kivo::DescriptionStringItem(text.data(), text.size(), true));
    Bytes serverItem{0x00, 0x01, 0x01, 0x42};
    check(KivoProtocolId, kivo::ServerItem(serverItem.data(), serverItem.size(), true));

    Bytes failure{0xC1, 0x05};
    check(KivoHostSecurityProtocolId, kivosecurity::KivoSecureFailure(failure.data(), failure.size(), true));
    Bytes wrapper{0xC0, 0, 0, 0, 0, 0, 1, 0xAA, 1, 2, 3, 4};
    check(KivoHostSecurityProtocolId, kivosecurity::KivoSecureWrapper(wrapper.data(), wrapper.size(), true));

    Bytes rpc{'Y', 't', 'R', 'c', 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    check(StackRpcProtocolId, stack_rpc::YtRpcPacket(rpc.data(), rpc.size(), true));

    Bytes header{0x06, 0x10, 0x02, 0x01, 0x00, 0x0E};
    check(KnxNetIpProtocolId, ip::IPHeader(header.data(), header.size(), true));
    Bytes hpai{0x08, 0x01, 0x0A, 0xC9, 0x00, 0x02, 0x0E, 0x57};
    check(KnxNetIpProtocolId, ip::HPAI(hpai.data(), hpai.size(), true));
    Bytes connection{0x04, 0x01, 0x00, 0x00};
    check(KnxNetIpProtocolId, ip::ConnectionHeader(connection.data(), connection.size(), true));
    Bytes cri{0x04, 0x04, 0x02, 0x00};
    check(KnxNetIpProtocolId, ip::TunnelingCRI(cri.data(), cri.size(), true));
    // The same four bytes serve both the tunnelling variant and the base CRI class.
    check(KnxNetIpProtocolId, ip::CRI(cri.data(), cri.size(), true));
    Bytes crd{0x04, 0x04, 0x11, 0x05};
    check(KnxNetIpProtocolId, ip::CRD(crd.data(), crd.size(), true));
    Bytes dib{0x04, 0x02, 0x02, 0x01};
    check(KnxNetIpProtocolId, ip::DIB(dib.data(), dib.size(), true));

    Bytes fixed{0x10, 0x40, 0x40, 0x16};
    check(Ft12ProtocolId, ft12::FixedLengthFrame(fixed.data(), fixed.size(), true));
    Bytes ack{0xE5};
    check(Ft12ProtocolId, ft12::AckFrame(ack.data(), ack.size(), true));
    Bytes variable{0x68, 0x03, 0x03, 0x68, 0x73, 0xA7, 0x01, 0x1B, 0x16};
    check(Ft12ProtocolId, ft12::VariableLengthFrame(variable.data(), variable.size(), true));

    // A 64-byte report. Only its second byte changes between the start and partial forms, and the
    // base class reads the partial form.
    Bytes report(64, 0x00);
    report[0] = 0x01;
    report[1] = 0x13;
    report[2] = 0x08;
    check(UsbProtocolId, usb::HIDReportFrameStart(report.data(), report.size(), true));
    report[1] = 0x23;
    check(UsbProtocolId, usb::HIDReportFramePartial(report.data(), report.size(), true));
    check(UsbProtocolId, usb::HIDReportFrame(report.data(), report.size(), true));

    // Twenty-three checks must give 23 names, so every class here writes a name of its own.
    EXPECT_EQ(covered.size(), 23u);
}

// KNX management messages, APCI views and one-octet telegram parts are checked the same way, and
// all eleven must write distinct names.
TEST(FieldSchema, KnxPartAndLocalMessageSchemasListWhatTheFramesWrite) {
    using Bytes = std::vector<unsigned char>;
    std::set<std::string> covered;
    const auto check = [&covered](const AbstractProtocolFrame& frame) {
        expectSchemaMatches(KnxProtocolId, frame, covered);
    };
    Bytes property{0xF6, 0x00, 0x0B, 0x01, 0x35, 0x10, 0x01, 0x12, 0x34};
    check(knx::GenericMPropWithData(property.data(), property.size(), true));
    check(knx::GenericMPropWithoutData(property.data(), property.size(), true));
    check(knx::GenericMPropNegative(property.data(), property.size(), true));
    Bytes function{0xFA, 0x00, 0x0B, 0x01, 0x35, 0x00, 0x01};
    check(knx::MFuncPropReq(function.data(), function.size(), true));
    check(knx::MFuncPropCon(function.data(), function.size(), true));
    Bytes apdu{0x03, 0xD5, 0x01, 0x0B};
    check(knx::APCILong(apdu.data(), apdu.size(), true));
    check(knx::APCIShort(apdu.data(), apdu.size(), true));
    // One octet feeds all four part classes, each of which writes its own fields from it.
    const unsigned char octet = 0xC6;
    check(knx::ControlField1(&octet, 1, true));
    check(knx::ControlField2(&octet, 1, true));
    check(knx::NPDU(&octet, 1, true));
    check(knx::TPDU(&octet, 1, true));
    EXPECT_EQ(covered.size(), 11u);

    // The one-octet parts of a telegram, the security control field among them (no frame class
    // of its own: the secure APDU shows its low three bits), cover their octet; bit 6 of control
    // field 1 is reserved.
    const std::vector<std::pair<const char*, int>> octets{
        {"ControlField1", 7}, {"ControlField2", 8}, {"NPDU", 8}, {"TPDU", 8}, {"SCF", 8}};
    // Inside this loop, covered is the expected bit total for the part, which hides the set of the
    // same name above.
    for (const auto& [part, covered] : octets) {
        const FieldDescriptions descriptions = describe(KnxProtocolId, part);
        int bits = 0;
        // Sums the bit sizes of the listed fields. A missing entry reads "<missing>", on which
        // stoi throws and fails the test. ControlField1 must reach 7, since one bit is reserved.
        for (const std::string& field : getFieldNames(KnxProtocolId, part))
            bits += std::stoi(text(descriptions, field + ".bit_size"));
        EXPECT_EQ(bits, covered) << part;
    }
    // The secure APDU's scf field must be exactly as wide as the SCF's
    // security_application_layer_service field. Both read "3", given the SecureApdu row checked
    // earlier.
    EXPECT_EQ(text(describe(KnxProtocolId, "SecureApdu"), "scf.bit_size"),
              text(describe(KnxProtocolId, "SCF"), "security_application_layer_service.bit_size"));
}

}  // namespace
