#include "frame/knx/Factory.h"

#include "frame/knx/ApciLookup.h"
#include "frame/knx/DomainAddress.h"
#include "frame/knx/FunctionPropertyExt.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/PropertyExtDescription.h"
#include "frame/knx/PropertyExtValue.h"
#include "frame/knx/SecureApdu.h"
#include "frame/knx/SystemNetworkParameter.h"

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

struct Row {
    unsigned short apci;
    Creator create;
};

// The frame class of each APCI, in the form getApci gives it (4-bit codes 0x0 to 0xE, 10-bit codes
// from 0x0C0 on). Every APCI without a row is unsupported.
const Row Rows[] = {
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
    // Domain address services: the medium of a form is told by the APDU length alone
    {0x3E0, byLength<make<DomainAddressWritePl>, 8, make<DomainAddressWriteRf>>},
    {0x3E1, make<DomainAddressRead>},
    {0x3E2, byLength<make<DomainAddressResponsePl>, 8, make<DomainAddressResponseRf>>},
    {0x3E3, byLength<make<DomainAddressSelectiveType0Read>, 16, make<DomainAddressSelectiveType1Read>>},
    {0x3EC, make<DomainAddressSerialNumberRead>},
    {0x3ED, byLength<make<DomainAddressSerialNumberResponsePl>, 14,
                     byLength<make<DomainAddressSerialNumberResponseRf>, 29,
                              make<DomainAddressSerialNumberResponseIp>>>},
    {0x3EE, byLength<make<DomainAddressSerialNumberWritePl>, 12,
                     byLength<make<DomainAddressSerialNumberWriteIp>, 14, make<DomainAddressSerialNumberWriteRf>>>},
    // Secure service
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
