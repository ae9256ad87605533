// The field schemas of the frames of protocol "knx": application services, management services,
// the APCI views, cEMI local management messages and the parts of a cEMI telegram.
#include "describe/FieldSchema.h"
#include "describe/SchemaTable.h"

namespace vormek::frame::knx {

namespace {

using namespace schema;

// This enumeration gives labels to the channel_nr field of ADCRead and ADCResponse. That field is
// 6 bits wide, but only the values 0 to 7 get a label here.
const Enumeration ChannelNr{{"0", 0}, {"1 (Bus-Voltage)", 1}, {"2", 2}, {"3", 3},
                            {"4 (PEI-Type)", 4}, {"5", 5}, {"6", 6}, {"7", 7}};
// This enumeration labels the 1-bit frame_type_flag of ControlField1, with 0 meaning extended and
// 1 meaning standard.
const Enumeration FrameTypeFlag{{"Extended Frame", 0}, {"Standard Frame", 1}};
// This enumeration labels the erase_code byte of RestartType1. It lists only the codes 1 to 7 and
// has no entry for 0.
const Enumeration EraseCode{{"(1) Confirmed Restart", 1},          {"(2) Factory Reset", 2},
                            {"(3) Reset Individual Address", 3},   {"(4) Reset Application Programm", 4},
                            {"(5) Reset Parameter", 5},            {"(6) Reset Links", 6},
                            {"(7) Factory Reset without IA", 7}};

// Apci4 and Apci10 carry the same field name "apci" and differ only in width. Several rows that
// start with Apci4 follow it with a 6-bit field, such as channel_nr, descriptor_type, number or
// the short data, which together fill 10 bits. The Apci10 rows begin their own fields after 10
// bits.
const Field Apci4{"apci", 4};
const Field Apci10{"apci", 10};
// This is the 8-bit leading field of every cEMI local management row. The rows for the cEMI
// telegram parts have no such leading field.
const Field MessageCode{"message_code", 8};

// Each row pairs one or more frame names with a single ordered field list, and all of those names
// share it. Each field gives a name and a width, then optionally a format (Plain, Hex, Hidden or
// Hex|Individual), two further numbers, an enumeration pointer and a unit such as "s" for
// process_time. The table is built once from the frame name index on the first call. Because it is
// a function-local static, concurrent first calls still construct it only once.
const SchemaTable& table() {
    // Kept for the life of the process, like the registry it reads.
    static const SchemaTable* const rows = new SchemaTable(*getFrameNameIndex(), {
        // Application services.
        {{"ADCRead"}, {Apci4, {"channel_nr", 6, Plain, -1, -1, &ChannelNr}, {"read_count", 8}}},
        {{"ADCResponse"}, {Apci4, {"channel_nr", 6, Plain, -1, -1, &ChannelNr}, {"read_count", 8}, {"sum", 16}}},
        {{"AuthorizeRequest"}, {Apci10, {"key", 32, Hex}}},
        {{"AuthorizeResponse", "KeyResponse"}, {Apci10, {"level", 8}}},
        {{"DeviceDescriptorRead"}, {Apci4, {"descriptor_type", 6, Hex}}},
        {{"DeviceDescriptorResponse"}, {Apci4, {"descriptor_type", 6, Hex}, {"device_descriptor", -1, Plain, 0, 14}}},
        {{"FileStreamInfoReport"},
         {Apci10, {"file_handle", 4}, {"file_block_sequence_number", 4}, {"file_block", -1}}},
        {{"FunctionPropertyCommand", "FunctionPropertyStateRead"},
         {Apci10, {"object_index", 8}, {"property_id", 8}, {"data", -1, Plain, 0, 12}}},
        {{"FunctionPropertyStateResponse"},
         {Apci10, {"object_index", 8}, {"property_id", 8}, {"return_code", 8}, {"data", -1, Plain, 0, 11}}},
        {{"FunctionPropertyStateResponse_Negative"}, {Apci10, {"object_index", 8}, {"property_id", 8}}},
        {{"GroupPropValueInfoReport", "GroupPropValueResponse", "GroupPropValueWrite"},
         {Apci10, {"object_type", 16}, {"object_instance", 8}, {"property_id", 8}, {"data", -1, Plain, 0, 11}}},
        {{"GroupPropValueRead"}, {Apci10, {"object_type", 16}, {"object_instance", 8}, {"property_id", 8}}},
        {{"GroupValueRead"}, {Apci4}},
        {{"GroupValueResponse", "GroupValueWrite"}, {Apci4, {"data", -1, Plain, 0, 14}}},
        {{"GroupValueResponseShort", "GroupValueWriteShort"}, {Apci4, {"data", 6, Hex}}},
        {{"IndividualAddressRead", "IndividualAddressResponse", "RoutingTableOpen"}, {Apci10}},
        {{"IndividualAddressSerialNumberRead", "IndividualAddressSerialNumberResponse"},
         {Apci10, {"serial_number", 48}}},
        {{"IndividualAddressSerialNumberWrite"},
         {Apci10, {"serial_number", 48}, {"new_address", 16, Hex | Individual}}},
        {{"IndividualAddressWrite"}, {Apci10, {"new_address", 16, Hex | Individual}}},
        {{"KeyWrite"}, {Apci10, {"level", 8}, {"key", 32, Hex}}},
        {{"MemoryBitWrite"}, {Apci10, {"number", 8}, {"address", 16}, {"data", -1}}},
        {{"MemoryExtRead"}, {Apci10, {"number", 8}, {"address", 24, Hex}}},
        {{"MemoryExtReadResponse", "MemoryExtWriteResponse"},
         {Apci10, {"return_code", 8}, {"address", 24, Hex}, {"data", -1, Plain, 0, 249}}},
        {{"MemoryExtWrite"}, {Apci10, {"number", 8}, {"address", 24, Hex}, {"data", -1, Plain, 0, 249}}},
        {{"MemoryRead"}, {Apci4, {"number", 6}, {"address", 16, Hex}}},
        {{"MemoryResponse", "MemoryWrite"},
         {Apci4, {"number", 6}, {"address", 16, Hex}, {"data", -1, Plain, 0, 63}}},
        {{"NetworkParameterRead", "NetworkParameterWrite"},
         {Apci10, {"object_type", 16}, {"pid", 8}, {"test_info", -1, Plain, 0, 11}}},
        {{"NetworkParameterResponse"},
         {Apci10, {"object_type", 16}, {"pid", 8}, {"test_info_response", -1, Plain, 0, 11}}},
        {{"PropertyDescriptionRead"}, {Apci10, {"object_index", 8}, {"property_id", 8}, {"property_index", 8}}},
        {{"PropertyDescriptionResponse"},
         {Apci10, {"object_index", 8}, {"property_id", 8}, {"property_index", 8}, {"write_enabled", 1},
          {"type", 6}, {"max_nr_of_elem", 12}, {"read_level_access", 4}, {"write_level_access", 4}}},
        {{"PropertyValueRead"},
         {Apci10, {"object_index", 8}, {"property_id", 8}, {"nr_of_elem", 4}, {"start_index", 12}}},
        {{"PropertyValueResponse", "PropertyValueWrite"},
         {Apci10, {"object_index", 8}, {"property_id", 8}, {"nr_of_elem", 4}, {"start_index", 12},
          {"data", -1, Plain, 0, 10}}},
        {{"RestartType0"}, {Apci4, {"response", 1, Hidden}, {"restart_type", 1, Hidden}}},
        {{"RestartType1"},
         {Apci4, {"response", 1, Hidden}, {"restart_type", 1, Hidden}, {"erase_code", 8, Plain, -1, -1, &EraseCode},
          {"channel_number", 8, Hex}}},
        {{"RestartType1Response"},
         {Apci4, {"response", 1, Hidden}, {"restart_type", 1, Hidden}, {"error_code", 8},
          {"process_time", 16, Plain, -1, -1, nullptr, "s"}}},
        {{"RouterMemoryRead", "RoutingTableRead"}, {Apci10, {"number", 8}, {"address", 16}}},
        {{"RouterMemoryResponse", "RouterMemoryWrite", "RoutingTableResponse", "RoutingTableWrite"},
         {Apci10, {"number", 8}, {"address", 16}, {"data", -1, Plain, 0, 11}}},
        {{"RouterStatusRead", "RouterStatusResponse", "RouterStatusWrite"}, {Apci10, {"function", 8}}},
        {{"UserMemoryBitWrite"}, {Apci10, {"number", 8}, {"address", 16}, {"data", -1}}},
        {{"UserMemoryRead"}, {Apci10, {"address_extension", 4}, {"number", 4}, {"address", 16, Hex}}},
        {{"UserMemoryResponse", "UserMemoryWrite"},
         {Apci10, {"address_extension", 4}, {"number", 4}, {"address", 16, Hex}, {"data", -1, Plain, 0, 15}}},
        {{"UserMessageManufacturer0", "UserMessageManufacturer1", "UserMessageManufacturer2",
          "UserMessageManufacturer3", "UserMessageManufacturer4", "UserMessageManufacturer5",
          "UserMessageManufacturer6"},
         {Apci10, {"data", -1, Plain, 0, 63}}},

        // Management services.
        {{"DomainAddressRead"}, {Apci10}},
        {{"DomainAddressResponsePl", "DomainAddressWritePl"}, {Apci10, {"domain_address", 16, Hex}}},
        {{"DomainAddressResponseRf", "DomainAddressWriteRf"}, {Apci10, {"domain_address", 48}}},
        {{"DomainAddressSelectiveType0Read"},
         {Apci10, {"type", 8, Hidden}, {"domain_address_base", 8, Hex},
          {"individual_address_start", 16, Hex | Individual}, {"individual_address_range", 8}}},
        {{"DomainAddressSelectiveType1Read"},
         {Apci10, {"type", 8, Hidden}, {"domain_address_start", 48, Hex}, {"domain_address_end", 48, Hex},
          {"reserved", 8, Hidden}}},
        {{"DomainAddressSerialNumberRead"}, {Apci10, {"serial_number", 48}}},
        {{"DomainAddressSerialNumberResponseIp"},
         {Apci10, {"serial_number", 48}, {"multicast_address", 32, Hex}, {"routing_security_version", 8, Hex},
          {"backbone_key", 128}}},
        {{"DomainAddressSerialNumberResponsePl", "DomainAddressSerialNumberWritePl"},
         {Apci10, {"serial_number", 48}, {"domain_address", 16, Hex}}},
        {{"DomainAddressSerialNumberResponseRf", "DomainAddressSerialNumberWriteRf"},
         {Apci10, {"serial_number", 48}, {"domain_address", 48}}},
        {{"DomainAddressSerialNumberWriteIp"}, {Apci10, {"serial_number", 48}, {"multicast_address", 32, Hex}}},
        {{"FunctionPropertyExtCommand", "FunctionPropertyExtStateRead"},
         {Apci10, {"interface_object_type", 16}, {"object_instance", 12}, {"property_id", 12},
          {"data", -1, Plain, 0, 247}}},
        {{"FunctionPropertyExtStateResponse"},
         {Apci10, {"interface_object_type", 16}, {"object_instance", 12}, {"property_id", 12}, {"return_code", 8},
          {"data", -1, Plain, 0, 247}}},
        {{"PropertyExtDescriptionRead"},
         {Apci10, {"interface_object_type", 16}, {"object_instance", 12}, {"property_id", 12},
          {"description_type", 4}, {"property_index", 12}}},
        {{"PropertyExtDescriptionResponse"},
         {Apci10, {"interface_object_type", 16}, {"object_instance", 12}, {"property_id", 12},
          {"description_type", 4}, {"property_index", 12}, {"main_dpt", 16}, {"sub_dpt", 16}, {"write_enabled", 1},
          {"pdt", 6}, {"max_nr_of_elem", 16}, {"read_level_access", 4}, {"write_level_access", 4}}},
        {{"PropertyExtValueInfoReport", "PropertyExtValueResponse", "PropertyExtValueWriteCon",
          "PropertyExtValueWriteUnCon"},
         {Apci10, {"interface_object_type", 16}, {"object_instance", 12}, {"property_id", 12}, {"nr_of_elem", 8},
          {"start_index", 16}, {"data", -1, Plain, 0, 245}}},
        {{"PropertyExtValueRead"},
         {Apci10, {"interface_object_type", 16}, {"object_instance", 12}, {"property_id", 12}, {"nr_of_elem", 8},
          {"start_index", 16}}},
        {{"PropertyExtValueWriteConRes"},
         {Apci10, {"interface_object_type", 16}, {"object_instance", 12}, {"property_id", 12}, {"nr_of_elem", 8},
          {"start_index", 16}, {"return_code", 8}}},
        {{"SecureApdu"},
         {Apci10, {"scf", 3}, {"seq_nr", 48}, {"data", -1}, {"message_authentication_code", 32}}},
        {{"SystemNetworkParameterRead", "SystemNetworkParameterWrite"},
         {Apci10, {"object_type", 16}, {"pid", 12}, {"test_info", -1, Plain, 0, 10}}},
        {{"SystemNetworkParameterResponse"},
         {Apci10, {"object_type", 16}, {"pid", 12}, {"test_info_response", -1, Plain, 0, 10}}},

        // The APCI views of an APDU.
        {{"APCILong"}, {Apci10, {"data", -1}}},
        {{"APCIShort"}, {Apci4, {"data_short", 6}, {"data", -1}}},

        // cEMI local management messages.
        {{"GenericMPropNegative"},
         {MessageCode, {"interface_object_type", 16}, {"object_instance", 8}, {"property_id", 8},
          {"nr_of_elem", 4}, {"start_index", 12}, {"error", 8}}},
        {{"GenericMPropWithData", "MPropInfoInd", "MPropReadCon", "MPropWriteReq"},
         {MessageCode, {"interface_object_type", 16}, {"object_instance", 8}, {"property_id", 8},
          {"nr_of_elem", 4}, {"start_index", 12}, {"data", -1, Plain, 0, 50}}},
        {{"GenericMPropWithoutData", "MPropReadReq", "MPropWriteCon"},
         {MessageCode, {"interface_object_type", 16}, {"object_instance", 8}, {"property_id", 8},
          {"nr_of_elem", 4}, {"start_index", 12}}},
        {{"GenericMessage"}, {MessageCode, {"data", -1}}},
        {{"MFuncProp"}, {MessageCode, {"interface_object_type", 16}, {"object_instance", 8}, {"property_id", 8}}},
        {{"MFuncPropCommandReq", "MFuncPropStateReadReq", "MFuncPropReq"},
         {MessageCode, {"interface_object_type", 16}, {"object_instance", 8}, {"property_id", 8},
          {"data", -1, Plain, 0, 50}}},
        {{"MFuncPropStateReadCon", "MFuncPropCon"},
         {MessageCode, {"interface_object_type", 16}, {"object_instance", 8}, {"property_id", 8},
          {"return_code", 8}, {"data", -1, Plain, 0, 50}}},
        {{"MResetInd", "MResetReq"}, {MessageCode}},

        // The parts of a cEMI telegram.
        {{"ControlField1"},
         {{"frame_type_flag", 1, Plain, -1, -1, &FrameTypeFlag}, {"repeat_flag", 1}, {"system_broadcast_flag", 1},
          {"priority", 2}, {"acknowledge_request_flag", 1}, {"confirm_flag", 1}}},
        {{"ControlField2"}, {{"destination_address_type", 1}, {"hop_count", 3}, {"extended_frame_format", 4}}},
        {{"NPDU"}, {{"length", 8}}},
        {{"SCF"},
         {{"tool_access", 1}, {"security_algorithm_identifier", 3}, {"system_broadcast_flag", 1},
          {"security_application_layer_service", 3}}},
        {{"TPDU"}, {{"data_control_flag", 1}, {"numbered", 1}, {"seq_no", 4}, {"control_data", 2}}},
    });
    // The object is heap-allocated and never deleted, so the returned reference stays valid for
    // the whole process, including during the destruction of other statics.
    return *rows;
}

}  // namespace

// The lookup order is the table first, then the two hard-coded names, then an empty list.
// "GroupValueWrite" gets the table's names for its row, "GenericAdditionalInfo" gets the fixed
// three names, and a name found nowhere gets {}. If the table ever gained a row named
// "AdditionalInfo", that row would win over the fixed list.
std::vector<std::string> getFieldNames(const std::string& frameName) {
    // Both calls reach the same cached object, so the table is built at most once even though
    // table() is called twice here.
    if (table().find(frameName))
        return table().fieldNames(frameName);
    // Two frames outside the registry have a field list but no descriptions.
    if (frameName == "AdditionalInfo")
        return {"#_info"};
    // These names are chosen only after the table lookup fails. Their field names never come with
    // descriptions from getFieldDescriptions.
    if (frameName == "GenericAdditionalInfo")
        return {"type", "length", "info"};
    // No row in the table has an empty field list, so an empty result here means the name matched
    // neither the table nor either fixed name.
    return {};
}

// The name is passed straight to the table with no find check and no fallback names. What happens
// for a name outside the table, including "AdditionalInfo", is decided by addDescriptions.
// Descriptions are added to the caller's collection, not returned.
void getFieldDescriptions(const std::string& frameName, FieldDescriptions& descriptions) {
    table().addDescriptions(frameName, descriptions);
}

}  // namespace vormek::frame::knx
