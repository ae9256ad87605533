/*
 * Builds the fixed name-to-number tables that the field schemas use to pick a frame's schema. The
 * constructor numbers a list of names from 1 in list order, and indexOf turns a name back into
 * that number or 0. Each frame family has a getter holding one heap-allocated table in a
 * function-local static. The table is built on first use, and the same pointer is returned after
 * that. The table never changes after construction, so concurrent reads through indexOf need no
 * lock.
 */
#include "describe/FrameNameIndex.h"

namespace vormek::frame {

FrameNameIndex::FrameNameIndex(const std::vector<std::string>& names) {
    // Pre-increment makes the first name 1, leaving 0 free to mean "not found" in indexOf. emplace
    // keeps the first entry for a repeated name while the counter still advances, so {"A", "B",
    // "A"} gives A=1 and B=2, and no name gets 3.
    int index = 0;
    for (const std::string& name : names)
        indexes_.emplace(name, ++index);
}

int FrameNameIndex::indexOf(const std::string& name) const {
    // Exact lookup in the ordered map. For example, in the kivo registry "KivoServiceTCP" gives 2
    // and "kivoservicetcp" gives 0.
    const auto found = indexes_.find(name);
    return found == indexes_.end() ? 0 : found->second;
}

// Each getter builds its registry in a thread-safe static initialisation and never destroys it.

namespace knx {
const FrameNameIndex* getFrameNameIndex() {
    // A name's number is its position in this list. Inserting or reordering names renumbers every
    // name after it, so anything that keys on these numbers must change with the list.
    static const FrameNameIndex* const registry = new FrameNameIndex({
        "ADCRead", "ADCResponse", "APCILong", "APCIShort", "AuthorizeRequest", "AuthorizeResponse",
        "ControlField1", "ControlField2", "DeviceDescriptorRead", "DeviceDescriptorResponse",
        "DomainAddressRead", "DomainAddressResponsePl", "DomainAddressResponseRf",
        "DomainAddressSelectiveType0Read", "DomainAddressSelectiveType1Read", "DomainAddressSerialNumberRead",
        "DomainAddressSerialNumberResponseIp", "DomainAddressSerialNumberResponsePl",
        "DomainAddressSerialNumberResponseRf", "DomainAddressSerialNumberWriteIp",
        "DomainAddressSerialNumberWritePl", "DomainAddressSerialNumberWriteRf", "DomainAddressWritePl",
        "DomainAddressWriteRf", "FileStreamInfoReport", "FunctionPropertyCommand", "FunctionPropertyExtCommand",
        "FunctionPropertyExtStateRead", "FunctionPropertyExtStateResponse", "FunctionPropertyStateRead",
        "FunctionPropertyStateResponse", "FunctionPropertyStateResponse_Negative", "GenericMPropNegative",
        "GenericMPropWithData", "GenericMPropWithoutData", "GenericMessage", "GroupPropValueInfoReport",
        "GroupPropValueRead", "GroupPropValueResponse", "GroupPropValueWrite", "GroupValueRead",
        "GroupValueResponse", "GroupValueResponseShort", "GroupValueWrite", "GroupValueWriteShort",
        "IndividualAddressRead", "IndividualAddressResponse", "IndividualAddressSerialNumberRead",
        "IndividualAddressSerialNumberResponse", "IndividualAddressSerialNumberWrite", "IndividualAddressWrite",
        "KeyResponse", "KeyWrite", "MFuncProp", "MFuncPropCommandReq", "MFuncPropStateReadCon",
        "MFuncPropStateReadReq", "MFuncPropCon", "MFuncPropReq", "MPropInfoInd", "MPropReadCon", "MPropReadReq",
        "MPropWriteCon", "MPropWriteReq", "MResetInd", "MResetReq", "MemoryBitWrite", "MemoryExtRead",
        "MemoryExtReadResponse", "MemoryExtWrite", "MemoryExtWriteResponse", "MemoryRead", "MemoryResponse",
        "MemoryWrite", "NPDU", "NetworkParameterRead", "NetworkParameterResponse", "NetworkParameterWrite",
        "PropertyDescriptionRead", "PropertyDescriptionResponse", "PropertyExtDescriptionRead",
        "PropertyExtDescriptionResponse", "PropertyExtValueInfoReport", "PropertyExtValueRead",
        "PropertyExtValueResponse", "PropertyExtValueWriteCon", "PropertyExtValueWriteConRes",
        "PropertyExtValueWriteUnCon", "PropertyValueRead", "PropertyValueResponse", "PropertyValueWrite",
        "RestartType0", "RestartType1", "RestartType1Response", "RouterMemoryRead", "RouterMemoryResponse",
        "RouterMemoryWrite", "RouterStatusRead", "RouterStatusResponse", "RouterStatusWrite", "RoutingTableOpen",
        "RoutingTableRead", "RoutingTableResponse", "RoutingTableWrite", "SCF", "SecureApdu",
        "SystemNetworkParameterRead", "SystemNetworkParameterResponse", "SystemNetworkParameterWrite", "TPDU",
        "UserMemoryBitWrite", "UserMemoryRead", "UserMemoryResponse", "UserMemoryWrite",
        "UserMessageManufacturer0", "UserMessageManufacturer1", "UserMessageManufacturer2",
        "UserMessageManufacturer3", "UserMessageManufacturer4", "UserMessageManufacturer5",
        "UserMessageManufacturer6"});
    return registry;
}
}  // namespace knx

namespace kivo {
const FrameNameIndex* getFrameNameIndex() {
    // KivoService and KivoServiceTCP come first, as 1 and 2; the item frames and the configuration
    // flags follow from 3 to 8.
    static const FrameNameIndex* const registry = new FrameNameIndex({"KivoService", "KivoServiceTCP", "ConfigFlags", "DatapointDescriptionItem",
                              "DatapointValueItem", "DescriptionStringItem", "ServerItem", "SetDatapointValueItem"});
    return registry;
}
}  // namespace kivo

namespace kivosecurity {
const FrameNameIndex* getFrameNameIndex() {
    // KivoSecureFailure gets 1 and KivoSecureWrapper gets 2, following their order in the list.
    static const FrameNameIndex* const registry = new FrameNameIndex({"KivoSecureFailure", "KivoSecureWrapper"});
    return registry;
}
}  // namespace kivosecurity

namespace ip {
const FrameNameIndex* getFrameNameIndex() {
    // Generic structures and their specialised forms (HPAI and HPAI_IPV4, CRI and TunnelingCRI,
    // CRD and TunnelingCRD) are separate names with separate numbers.
    static const FrameNameIndex* const registry = new FrameNameIndex({"CRD", "CRI", "ConnectionHeader", "DIB", "DeviceInformationDIB", "HPAI", "HPAI_IPV4",
                              "IPHeader", "ServiceFamily", "SupportedServicesDIB", "TunnelingCRD", "TunnelingCRI"});
    return registry;
}
}  // namespace ip

namespace stack_rpc {
const FrameNameIndex* getFrameNameIndex() {
    // Covers the packet, its header and the bodies of its services. YtRpcPacket is 12 and
    // YtRpcPacketHeader is 13.
    static const FrameNameIndex* const registry = new FrameNameIndex({"AppControl", "Authorize", "BusConnStateRequest", "BusConnStateResponse",
                              "ClearAddrFilter", "KnxFrame", "LocalMPropReadRequest", "LocalMPropReadResponse",
                              "LocalMPropWriteRequest", "LocalMPropWriteResponse", "SetAddrFilter", "YtRpcPacket",
                              "YtRpcPacketHeader"});
    return registry;
}
}  // namespace stack_rpc

namespace usb {
const FrameNameIndex* getFrameNameIndex() {
    // Numbers 1 to 3: the complete report frame, then the partial and start frames.
    static const FrameNameIndex* const registry = new FrameNameIndex({"HIDReportFrame", "HIDReportFramePartial", "HIDReportFrameStart"});
    return registry;
}
}  // namespace usb

namespace ft12 {
const FrameNameIndex* getFrameNameIndex() {
    // Numbers 1 to 3: AckFrame, FixedLengthFrame, VariableLengthFrame.
    static const FrameNameIndex* const registry = new FrameNameIndex({"AckFrame", "FixedLengthFrame", "VariableLengthFrame"});
    return registry;
}
}  // namespace ft12

}  // namespace vormek::frame
