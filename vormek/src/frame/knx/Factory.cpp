#include "frame/knx/Factory.h"

#include "frame/knx/Adc.h"
#include "frame/knx/ApciLookup.h"
#include "frame/knx/Authorize.h"
#include "frame/knx/DeviceDescriptor.h"
#include "frame/knx/DomainAddress.h"
#include "frame/knx/FileStream.h"
#include "frame/knx/FunctionProperty.h"
#include "frame/knx/FunctionPropertyExt.h"
#include "frame/knx/GroupPropValue.h"
#include "frame/knx/GroupValue.h"
#include "frame/knx/IndividualAddress.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/Memory.h"
#include "frame/knx/MemoryExt.h"
#include "frame/knx/NetworkParameter.h"
#include "frame/knx/PropertyExtDescription.h"
#include "frame/knx/PropertyExtValue.h"
#include "frame/knx/PropertyValue.h"
#include "frame/knx/Restart.h"
#include "frame/knx/Router.h"
#include "frame/knx/SecureApdu.h"
#include "frame/knx/SystemNetworkParameter.h"
#include "frame/knx/UserMessage.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <array>

namespace vormek::frame::knx {

namespace {

using Creator = Buffer::Ptr (*)(const unsigned char* data, std::size_t length, bool view);

template <typename Frame>
Buffer::Ptr make(const unsigned char* data, std::size_t length, bool view) {
    return std::make_shared<Frame>(data, length, view);
}

// Forms of one service that only the APDU length tells apart: Shorter below the threshold,
// Longer from it on.
template <Creator Shorter, std::size_t Threshold, Creator Longer>
Buffer::Ptr byLength(const unsigned char* data, std::size_t length, bool view) {
    return length < Threshold ? Shorter(data, length, view) : Longer(data, length, view);
}

// The restart forms: below 4 bytes the basic restart; from 4 bytes on the response flag of byte 1
// tells the master reset request from its response.
Buffer::Ptr restart(const unsigned char* data, std::size_t length, bool view) {
    if (length < 4)
        return make<RestartType0>(data, length, view);
    if (RestartType1(data, length, true).getResponse())
        return make<RestartType1Response>(data, length, view);
    return make<RestartType1>(data, length, view);
}

struct Row {
    unsigned short apci;
    Creator create;
};

// The frame class of each APCI, in the form getApci gives it (4-bit codes 0x0 to 0xE, 10-bit codes
// from 0x0C0 on). Every APCI without a row is unsupported.
const Row Rows[] = {
    // Group value services: the short form carries its value in byte 1 and has 2 bytes
    {0x0, make<GroupValueRead>},
    {0x1, byLength<make<GroupValueResponseShort>, 3, make<GroupValueResponse>>},
    {0x2, byLength<make<GroupValueWriteShort>, 3, make<GroupValueWrite>>},
    // ADC services on channels 0 to 7
    {0x6, make<ADCRead>},
    {0x7, make<ADCResponse>},
    // Memory services
    {0x8, make<MemoryRead>},
    {0x9, make<MemoryResponse>},
    {0xA, make<MemoryWrite>},
    // Device descriptor services
    {0xC, make<DeviceDescriptorRead>},
    {0xD, make<DeviceDescriptorResponse>},
    // Restart
    {0xE, restart},
    // Individual address services of the device in programming mode
    {0x0C0, make<IndividualAddressWrite>},
    {0x100, make<IndividualAddressRead>},
    {0x140, make<IndividualAddressResponse>},
    // System network parameter services
    {0x1C8, make<SystemNetworkParameterRead>},
    {0x1C9, make<SystemNetworkParameterResponse>},
    {0x1CA, make<SystemNetworkParameterWrite>},
    // Extended property value services
    {0x1CC, make<PropertyExtValueRead>},
    {0x1CD, make<PropertyExtValueResponse>},
    {0x1CE, make<PropertyExtValueWriteCon>},
    {0x1CF, make<PropertyExtValueWriteConRes>},
    {0x1D0, make<PropertyExtValueWriteUnCon>},
    {0x1D1, make<PropertyExtValueInfoReport>},
    // Extended property description services
    {0x1D2, make<PropertyExtDescriptionRead>},
    {0x1D3, make<PropertyExtDescriptionResponse>},
    // Extended function property services
    {0x1D4, make<FunctionPropertyExtCommand>},
    {0x1D5, make<FunctionPropertyExtStateRead>},
    {0x1D6, make<FunctionPropertyExtStateResponse>},
    // Extended memory services
    {0x1FB, make<MemoryExtWrite>},
    {0x1FC, make<MemoryExtWriteResponse>},
    {0x1FD, make<MemoryExtRead>},
    {0x1FE, make<MemoryExtReadResponse>},
    // User memory services
    {0x2C0, make<UserMemoryRead>},
    {0x2C1, make<UserMemoryResponse>},
    {0x2C2, make<UserMemoryWrite>},
    {0x2C4, make<UserMemoryBitWrite>},
    // Function property services: the negative state response has no return code
    {0x2C7, make<FunctionPropertyCommand>},
    {0x2C8, make<FunctionPropertyStateRead>},
    {0x2C9, byLength<make<FunctionPropertyStateResponse_Negative>, 5, make<FunctionPropertyStateResponse>>},
    // Manufacturer-specific user messages
    {0x2F8, make<UserMessageManufacturer0>},
    {0x2F9, make<UserMessageManufacturer1>},
    {0x2FA, make<UserMessageManufacturer2>},
    {0x2FB, make<UserMessageManufacturer3>},
    {0x2FC, make<UserMessageManufacturer4>},
    {0x2FD, make<UserMessageManufacturer5>},
    {0x2FE, make<UserMessageManufacturer6>},
    // Router and routing table services
    {0x3C0, make<RoutingTableOpen>},
    {0x3C1, make<RoutingTableRead>},
    {0x3C2, make<RoutingTableResponse>},
    {0x3C3, make<RoutingTableWrite>},
    {0x3C8, make<RouterMemoryRead>},
    {0x3C9, make<RouterMemoryResponse>},
    {0x3CA, make<RouterMemoryWrite>},
    {0x3CD, make<RouterStatusRead>},
    {0x3CE, make<RouterStatusResponse>},
    {0x3CF, make<RouterStatusWrite>},
    // Memory bit write, access control, property value and description services
    {0x3D0, make<MemoryBitWrite>},
    {0x3D1, make<AuthorizeRequest>},
    {0x3D2, make<AuthorizeResponse>},
    {0x3D3, make<KeyWrite>},
    {0x3D4, make<KeyResponse>},
    {0x3D5, make<PropertyValueRead>},
    {0x3D6, make<PropertyValueResponse>},
    {0x3D7, make<PropertyValueWrite>},
    {0x3D8, make<PropertyDescriptionRead>},
    {0x3D9, make<PropertyDescriptionResponse>},
    // Network parameter and individual address serial number services
    {0x3DA, make<NetworkParameterRead>},
    {0x3DB, make<NetworkParameterResponse>},
    {0x3DC, make<IndividualAddressSerialNumberRead>},
    {0x3DD, make<IndividualAddressSerialNumberResponse>},
    {0x3DE, make<IndividualAddressSerialNumberWrite>},
    // Domain address services: the medium of a form is told by the APDU length alone
    {0x3E0, byLength<make<DomainAddressWritePl>, 8, make<DomainAddressWriteRf>>},
    {0x3E1, make<DomainAddressRead>},
    {0x3E2, byLength<make<DomainAddressResponsePl>, 8, make<DomainAddressResponseRf>>},
    {0x3E3, byLength<make<DomainAddressSelectiveType0Read>, 16, make<DomainAddressSelectiveType1Read>>},
    {0x3E4, make<NetworkParameterWrite>},
    // Group property value services
    {0x3E8, make<GroupPropValueRead>},
    {0x3E9, make<GroupPropValueResponse>},
    {0x3EA, make<GroupPropValueWrite>},
    {0x3EB, make<GroupPropValueInfoReport>},
    {0x3EC, make<DomainAddressSerialNumberRead>},
    {0x3ED, byLength<make<DomainAddressSerialNumberResponsePl>, 14,
                     byLength<make<DomainAddressSerialNumberResponseRf>, 29,
                              make<DomainAddressSerialNumberResponseIp>>>},
    {0x3EE, byLength<make<DomainAddressSerialNumberWritePl>, 12,
                     byLength<make<DomainAddressSerialNumberWriteIp>, 14, make<DomainAddressSerialNumberWriteRf>>>},
    // File stream and secure services
    {0x3F0, make<FileStreamInfoReport>},
    {0x3F1, make<SecureApdu>},
};

constexpr std::size_t ApciCount = 0x400;

// The rows as a table indexed by APCI, built on first use.
const std::array<Creator, ApciCount>& creators() {
    static const std::array<Creator, ApciCount> table = [] {
        std::array<Creator, ApciCount> byApci{};
        for (const Row& row : Rows)
            byApci[row.apci] = row.create;
        return byApci;
    }();
    return table;
}

Poco::Logger& logger() {
    static Poco::Logger& factoryLogger = Poco::Logger::get("vormek.frame.knx.Factory");
    return factoryLogger;
}

Buffer::Ptr plainBuffer(const Buffer& apdu, bool view) {
    return std::make_shared<Buffer>(const_cast<unsigned char*>(apdu.getData()), apdu.getSize(), view);
}

}  // namespace

Buffer::Ptr Factory::create(const Buffer& apdu, bool copy) {
    const unsigned short apci = getApci(apdu);
    const bool view = !copy;
    const Creator create = creators()[apci];
    if (!create) {
        if (logger().warning())
            logger().warning(fmt::format("Unsupported APCI {}", apci));
        return plainBuffer(apdu, view);
    }
    try {
        return create(apdu.getData(), apdu.getSize(), view);
    } catch (const Poco::Exception&) {
        return plainBuffer(apdu, view);
    }
}

Buffer::Ptr Factory::createFromLpdu(const LPDU& lpdu, bool copy) {
    if (!lpdu.hasApdu())
        return nullptr;
    return create(lpdu.getApdu(false), copy);
}

}  // namespace vormek::frame::knx
