// The field schemas of the frame families other than "knx": object server (ids 5 and 6), its host
// security (9), KNXnet/IP structures (2), stack RPC packets (4), USB HID reports (3) and FT1.2 (7).
#include "describe/FieldSchema.h"
#include "describe/SchemaTable.h"

namespace vormek::frame {

namespace {

using namespace schema;

// One family's pair of schema operations over its table.
#define TALVO_FAMILY_SCHEMA(family)                                                                   \
    namespace family {                                                                                \
    std::vector<std::string> getFieldNames(const std::string& frameName) {                            \
        return family##Table().fieldNames(frameName);                                                 \
    }                                                                                                 \
    void getFieldDescriptions(const std::string& frameName, FieldDescriptions& descriptions) {        \
        family##Table().addDescriptions(frameName, descriptions);                                     \
    }                                                                                                 \
    }

// The four values of the 2-bit transmit_priority field of ConfigFlags, from 0 for System Priority
// to 3 for Low Priority; that field holds its address.
const Enumeration TransmitPriority{
    {"System Priority", 0}, {"Alarm Priority", 1}, {"High Priority", 2}, {"Low Priority", 3}};

// Each table is kept for the life of the process, like the registry it reads.
const SchemaTable& kivoTable() {
    // Built on the first call from the family's frame name index, once even with concurrent
    // callers. Each entry pairs one or more frame names with one field list of name, width in bits
    // and, where given, a display format and further values; the ConfigFlags widths 2+1+1+1+1+1+1
    // add up to the 8 of config_flags in DatapointDescriptionItem.
    static const SchemaTable* const table = new SchemaTable(*kivo::getFrameNameIndex(), {
        {{"KivoService"},
         {{"main_service", 8}, {"sub_service", 8}, {"start_item", 16}, {"number_of_items", 16}, {"data", -1}}},
        {{"KivoServiceTCP"},
         {{"header_size", 8}, {"version", 8}, {"service_type", 16}, {"frame_size", 16}, {"structure_length", 8},
          {"reserved", 24}, {"data", -1}}},
        {{"ConfigFlags"},
         {{"transmit_priority", 2, Plain, -1, -1, &TransmitPriority}, {"datapoint_communication", 1},
          {"read_from_bus", 1}, {"write_from_bus", 1}, {"read_on_init", 1}, {"transmit_to_bus", 1},
          {"update_on_response", 1}}},
        {{"DatapointDescriptionItem"}, {{"id", 16}, {"value_type", 8}, {"config_flags", 8, Hex}, {"dpt", 8}}},
        {{"DatapointValueItem"}, {{"id", 16}, {"state", 8, Hex}, {"length", 8}, {"value", -1}}},
        {{"DescriptionStringItem"}, {{"string_length", 16}, {"description", -1}}},
        {{"ServerItem"}, {{"id", 16}, {"data_length", 8}, {"data", -1}}},
        {{"SetDatapointValueItem"}, {{"id", 16}, {"command", 8}, {"length", 8}, {"value", -1}}},
    });
    // Every call returns the same table, so callers may keep the reference.
    return *table;
}

const SchemaTable& kivosecurityTable() {
    // The wrapper places encapsulated_data between a 48-bit sequence_counter and a 32-bit
    // message_authentication_code.
    static const SchemaTable* const table = new SchemaTable(*kivosecurity::getFrameNameIndex(), {
        {{"KivoSecureFailure"}, {{"main_service", 8}, {"failure_code", 8}}},
        {{"KivoSecureWrapper"},
         {{"main_service", 8}, {"sequence_counter", 48}, {"encapsulated_data", -1},
          {"message_authentication_code", 32}}},
    });
    return *table;
}

const SchemaTable& ipTable() {
    // Names listed together share one field list, as CRD with CRI and DIB with
    // SupportedServicesDIB. The fixed widths of DeviceInformationDIB sum to
    // 8+8+8+8+16+16+48+32+48+240 = 432 bits, or 54 octets.
    static const SchemaTable* const table = new SchemaTable(*ip::getFrameNameIndex(), {
        {{"CRD", "CRI"}, {{"structure_length", 8}, {"connection_type_code", 8}, {"data", -1}}},
        {{"ConnectionHeader"},
         {{"structure_length", 8}, {"communication_channel_id", 8}, {"sequence_counter", 8},
          {"service_type_specific", 8}, {"data", -1}}},
        {{"DIB", "SupportedServicesDIB"}, {{"structure_length", 8}, {"description_type_code", 8}, {"data", -1}}},
        {{"DeviceInformationDIB"},
         {{"structure_length", 8}, {"description_type_code", 8}, {"medium", 8}, {"device_status", 8},
          {"individual_address", 16}, {"project_installation_id", 16}, {"serial_number", 48},
          {"routing_multicast_address", 32}, {"mac", 48}, {"device_friendly_name", 240}}},
        {{"HPAI"}, {{"structure_length", 8}, {"host_protocol_code", 8}, {"data", -1}}},
        {{"HPAI_IPV4"}, {{"structure_length", 8}, {"host_protocol_code", 8}, {"address", 32}, {"port", 16}}},
        {{"IPHeader"}, {{"header_size", 8}, {"version", 8}, {"service_type", 16}, {"total_length", 16}}},
        {{"ServiceFamily"}, {{"id", 8}, {"version", 8}}},
        {{"TunnelingCRD"}, {{"structure_length", 8}, {"connection_type_code", 8}, {"knx_individual_address", 16}}},
        {{"TunnelingCRI"},
         {{"structure_length", 8}, {"connection_type_code", 8}, {"knx_layer", 8}, {"reserved", 8}}},
    });
    return *table;
}

// The five header fields every RPC frame begins with, then the frame's own.
std::vector<Field> rpcFields(std::vector<Field> body) {
    // The header widths 32+16+16+16+16 make 96 bits, 12 octets. body is a copy, so the caller's
    // list stays unchanged, and an empty body, as for Authorize, gives the header alone.
    std::vector<Field> fields{{"packet_id", 32}, {"version", 16}, {"service", 16}, {"status", 16}, {"body_length", 16}};
    fields.insert(fields.end(), body.begin(), body.end());
    return fields;
}

const SchemaTable& stack_rpcTable() {
    // localMProp and localMPropData are initialized in declaration order on the first call, before
    // the table that copies both; the read request uses the five addressing fields alone.
    static const std::vector<Field> localMProp{{"interface_object_type", 16}, {"object_instance", 8},
                                               {"property_id", 8}, {"number_of_elements", 8}, {"start_index", 8}};
    // A copy of localMProp with a trailing data field, shared by the read response and both write
    // frames.
    static const std::vector<Field> localMPropData = [] {
        std::vector<Field> fields = localMProp;
        fields.push_back({"data", -1});
        return fields;
    }();
    // SetAddrFilter lists ten 16-bit individual addresses after its two 16-bit counts and ends
    // with gr_msk, whose width of 65536 bits is 8192 octets.
    static const SchemaTable* const table = new SchemaTable(*stack_rpc::getFrameNameIndex(), {
        {{"AppControl"}, rpcFields({{"user_data", -1}})},
        {{"Authorize", "BusConnStateRequest", "ClearAddrFilter", "YtRpcPacketHeader"}, rpcFields({})},
        {{"BusConnStateResponse"}, rpcFields({{"connection_state", 8}})},
        {{"KnxFrame"}, rpcFields({{"telegram_length", 8}, {"frame", -1}})},
        {{"LocalMPropReadRequest"}, rpcFields(localMProp)},
        {{"LocalMPropReadResponse", "LocalMPropWriteRequest", "LocalMPropWriteResponse"}, rpcFields(localMPropData)},
        {{"SetAddrFilter"},
         rpcFields({{"num_ind_addr", 16}, {"num_grp_addr", 16}, {"ind_addr1", 16}, {"ind_addr2", 16},
                    {"ind_addr3", 16}, {"ind_addr4", 16}, {"ind_addr5", 16}, {"ind_addr6", 16}, {"ind_addr7", 16},
                    {"ind_addr8", 16}, {"ind_addr9", 16}, {"ind_addr10", 16}, {"gr_msk", 65536}})},
        {{"YtRpcPacket"}, rpcFields({{"body", -1}})},
    });
    return *table;
}

const SchemaTable& usbTable() {
    // Both layouts total 512 bits, 64 octets: 8+4+4+8+488 for the plain and partial frames; the
    // start frame keeps the same first 24 bits, adds six header fields of 8+8+16+8+8+16 = 64 bits,
    // and shortens report_body by those 64 to 424.
    static const SchemaTable* const table = new SchemaTable(*usb::getFrameNameIndex(), {
        {{"HIDReportFrame", "HIDReportFramePartial"},
         {{"report_id", 8}, {"sequence_number", 4}, {"packet_type", 4}, {"data_length", 8}, {"report_body", 488}}},
        {{"HIDReportFrameStart"},
         {{"report_id", 8}, {"sequence_number", 4}, {"packet_type", 4}, {"data_length", 8}, {"protocol_version", 8},
          {"header_length", 8}, {"body_length", 16}, {"protocol_id", 8}, {"emiid", 8}, {"manufacturer_code", 16},
          {"report_body", 424}}},
    });
    return *table;
}

const SchemaTable& ft12Table() {
    // In FixedLengthFrame the control fields dir, prm, fcb, fcv and function_code take 1+1+1+1+4 =
    // 8 bits, so with start, checksum and end the frame is 32 bits.
    static const SchemaTable* const table = new SchemaTable(*ft12::getFrameNameIndex(), {
        {{"AckFrame"}, {{"ack", 8}}},
        {{"FixedLengthFrame"},
         {{"start", 8}, {"dir", 1}, {"prm", 1}, {"fcb", 1}, {"fcv", 1}, {"function_code", 4}, {"checksum", 8},
          {"end", 8}}},
        {{"VariableLengthFrame"},
         {{"start1", 8}, {"length1", 8}, {"length2", 8}, {"start2", 8}, {"dir", 1}, {"prm", 1}, {"fcb", 1},
          {"fcv", 1}, {"function_code", 4}, {"data", -1}, {"checksum", -1}, {"end", -1}}},
    });
    return *table;
}

}  // namespace

// Each line defines getFieldNames and getFieldDescriptions in namespace vormek::frame::<family>,
// outside the anonymous namespace, forwarding to that family's table function, for example
// kivo::getFieldNames to kivoTable().fieldNames.
TALVO_FAMILY_SCHEMA(kivo)
TALVO_FAMILY_SCHEMA(kivosecurity)
TALVO_FAMILY_SCHEMA(ip)
TALVO_FAMILY_SCHEMA(stack_rpc)
TALVO_FAMILY_SCHEMA(usb)
TALVO_FAMILY_SCHEMA(ft12)

std::vector<std::string> getFieldNames(ProtocolId protocol, const std::string& frameName) {
    // Maps a protocol id to its family; the two Kivo ids share one table, and any id not listed
    // gets an empty list.
    switch (protocol) {
    case KnxProtocolId: return knx::getFieldNames(frameName);
    case KnxNetIpProtocolId: return ip::getFieldNames(frameName);
    case UsbProtocolId: return usb::getFieldNames(frameName);
    case StackRpcProtocolId: return stack_rpc::getFieldNames(frameName);
    case KivoTcpProtocolId:
    case KivoProtocolId: return kivo::getFieldNames(frameName);
    case Ft12ProtocolId: return ft12::getFieldNames(frameName);
    case KivoHostSecurityProtocolId: return kivosecurity::getFieldNames(frameName);
    default: return {};
    }
}

// The same mapping as getFieldNames; the family's table writes into the caller's descriptions,
// which an id not listed leaves untouched.
void getFieldDescriptions(ProtocolId protocol, const std::string& frameName, FieldDescriptions& descriptions) {
    switch (protocol) {
    case KnxProtocolId: knx::getFieldDescriptions(frameName, descriptions); break;
    case KnxNetIpProtocolId: ip::getFieldDescriptions(frameName, descriptions); break;
    case UsbProtocolId: usb::getFieldDescriptions(frameName, descriptions); break;
    case StackRpcProtocolId: stack_rpc::getFieldDescriptions(frameName, descriptions); break;
    case KivoTcpProtocolId:
    case KivoProtocolId: kivo::getFieldDescriptions(frameName, descriptions); break;
    case Ft12ProtocolId: ft12::getFieldDescriptions(frameName, descriptions); break;
    case KivoHostSecurityProtocolId: kivosecurity::getFieldDescriptions(frameName, descriptions); break;
    default: break;
    }
}

}  // namespace vormek::frame
