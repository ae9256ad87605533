/*
 * Builds the bus requests behind each configuration item and wraps them as the read and write
 * operations the items carry. Each call makes a fresh service on the given port, sets it up with
 * configure, sends one request and hands the answer to the checks of ModuleAnswers, whose
 * exceptions pass on. The operation factories capture only their object index, property id or
 * production item number, so the std::function objects they return copy with the items.
 */
#include "app/device/ItemOperations.h"

#include "app/device/ModuleAnswers.h"
#include "app/device/SecurityCommands.h"
#include "services/ExtendedFunctionPropertyCommand.h"
#include "services/ExtendedFunctionPropertyStateRead.h"
#include "services/ExtendedPropertyValueRead.h"
#include "services/PropertyValueRead.h"
#include "services/PropertyValueWrite.h"
#include "services/ServicesException.h"

#include <Poco/Exception.h>

namespace talvo {

namespace {

// The largest APDU the module's function property commands are sent with.
constexpr unsigned short CommandApduLength = 50;

// Every service of the items runs connection-oriented; the commands with the longer APDU.
void configure(vormek::services::DeviceService& service, bool commandLength)
{
    // Only the function property commands ask for the larger APDU; the plain property services and
    // the lock-state read keep the service's default.
    service.setConnectionOriented(true);
    if (commandLength)
        service.setMaxApduLength(CommandApduLength);
}

Bytes itemRequest(unsigned short item, const Bytes& bytes = {})
{
    // Layout: 0x00, the item number high byte first, then the data; item 0x0102 with {0xAA} gives
    // {0x00, 0x01, 0x02, 0xAA}.
    Bytes data{0x00, static_cast<unsigned char>(item >> 8), static_cast<unsigned char>(item)};
    data.insert(data.end(), bytes.begin(), bytes.end());
    return data;
}

Bytes securityRequest(unsigned char command, const Bytes& fdsk = {})
{
    // Layout: 0x00, the command, then the key bytes if any; with no key it is the two-byte request
    // the lock-state read sends.
    Bytes data{0x00, command};
    data.insert(data.end(), fdsk.begin(), fdsk.end());
    return data;
}

}  // namespace

Bytes cmdRead(const ServicePortPtr& port, unsigned short address, unsigned short item)
{
    vormek::services::ExtendedFunctionPropertyStateRead service(port);
    configure(service, true);
    service.call(address, production::ObjectType, production::ObjectInstance, production::ItemPropertyId,
        itemRequest(item));
    // The echoed item number is checked and stripped, so the caller gets only the item's data.
    return answers::productionItemData(item, service.output().getData());
}

Bytes cmdIndividualize(const ServicePortPtr& port, unsigned short address, unsigned short item, const Bytes& bytes)
{
    vormek::services::ExtendedFunctionPropertyCommand service(port);
    configure(service, true);
    service.call(address, production::ObjectType, production::ObjectInstance, production::ItemPropertyId,
        itemRequest(item, bytes));
    answers::checkIndividualizeAnswer(item, service.output().getData());
    // The result is the bytes sent, not a read-back; the answer check is what vouches that the
    // module took them.
    return bytes;
}

void cmdAuthorize(const ServicePortPtr& port, unsigned short address, unsigned char command, const Bytes& key)
{
    vormek::services::ExtendedFunctionPropertyCommand service(port);
    configure(service, true);
    service.call(address, production::ObjectType, production::ObjectInstance, production::AuthorizePropertyId,
        securityRequest(command, key));
    answers::checkAuthorizeAnswer(command, service.output().getData());
}

unsigned short toProductionItem(unsigned char objectIndex, unsigned char propertyId)
{
    // The FDSK is matched before the non-zero index rule below, which would otherwise return the
    // security object's index itself.
    if (objectIndex == security::ObjectIndex && propertyId == security::FdskPropertyId)
        return production::FdskItem;
    if (objectIndex != 0)
        return objectIndex;
    // Object index 0 maps its known property ids to fixed item numbers; any other id has no item
    // and throws.
    switch (propertyId) {
    case 11: return 2;
    case 12: return 4;
    case 15: return 6;
    case 19: return 5;
    case 78: return 3;
    default: throw Poco::InvalidArgumentException("No production item for the device property");
    }
}

unsigned char readFdskLockState(const ServicePortPtr& port, unsigned short address)
{
    vormek::services::ExtendedFunctionPropertyStateRead service(port);
    // This read keeps the default APDU length.
    configure(service, false);
    service.call(address, security::ObjectType, security::ObjectInstance, security::LockPropertyId,
        securityRequest(security::LockCommand));
    return answers::fdskLockState(service.output().getData());
}

Bytes lockFdsk(const ServicePortPtr& port, unsigned short address, const Bytes& fdsk)
{
    vormek::services::ExtendedFunctionPropertyCommand service(port);
    configure(service, true);
    // The negative responses of the bus become plain exceptions with the lock's own wording; any
    // other exception passes on unchanged.
    try {
        service.call(address, security::ObjectType, security::ObjectInstance, security::LockPropertyId,
            securityRequest(security::LockCommand, fdsk));
    } catch (const vormek::services::NegativeResponseCommandImpossibleException& e) {
        throw Poco::Exception("Lock FDSK failed (wrong fdsk?): " + e.displayText());
    } catch (const vormek::services::NegativeResponseException& e) {
        throw Poco::Exception("Lock FDSK failed: " + e.displayText());
    }
    // Both the return code and the echo must show success before the lock counts.
    answers::checkFdskCommandAnswer(security::LockCommand, service.output().getReturnCode(), service.output().getData());
    // 0x01 stands as what is now known to be in the module once the lock is confirmed.
    return Bytes{0x01};
}

Bytes writeFdsk(const ServicePortPtr& port, unsigned short address, const Bytes& fdsk)
{
    // The 16 key bytes and the request's own bytes do not fit the default APDU length.
    vormek::services::ExtendedFunctionPropertyCommand service(port);
    configure(service, true);
    service.call(address, security::ObjectType, security::ObjectInstance, security::FdskPropertyId,
        securityRequest(security::WriteCommand, fdsk));
    answers::checkFdskCommandAnswer(
        security::WriteCommand, service.output().getReturnCode(), service.output().getData());
    return fdsk;
}

unsigned short readProductionVersion(const ServicePortPtr& port, unsigned short address)
{
    vormek::services::ExtendedPropertyValueRead service(port);
    configure(service, false);
    service.call(address, production::ObjectType, production::ObjectInstance, production::VersionPropertyId, 1, 1);
    // The answer's first two bytes, high first, give the version; fewer is ShortAnswerException.
    return answers::productionVersion(service.output().getData());
}

ConfigurationItem::ReadOperation propertyValueReader(unsigned char objectIndex, unsigned char propertyId)
{
    // A new PropertyValueRead is made on each call; the lambda keeps only the two numbers.
    return [objectIndex, propertyId](const ServicePortPtr& port, unsigned short address) {
        vormek::services::PropertyValueRead service(port);
        configure(service, false);
        service.call(address, objectIndex, propertyId, 1, 1);
        return service.output().getData();
    };
}

ConfigurationItem::WriteOperation propertyValueWriter(unsigned char objectIndex, unsigned char propertyId)
{
    return [objectIndex, propertyId](const ServicePortPtr& port, unsigned short address, const Bytes& bytes) {
        vormek::services::PropertyValueWrite service(port);
        configure(service, false);
        service.call(address, objectIndex, propertyId, 1, 1, bytes, true);
        return service.output().getData();
    };
}

ConfigurationItem::ReadOperation productionItemReader(unsigned char objectIndex, unsigned char propertyId)
{
    // The item number is worked out when the operation is made, so a device property with no
    // production item throws here, while the items are built, not at the first read.
    const unsigned short item = toProductionItem(objectIndex, propertyId);
    return [item](const ServicePortPtr& port, unsigned short address) { return cmdRead(port, address, item); };
}

ConfigurationItem::WriteOperation productionItemWriter(unsigned char objectIndex, unsigned char propertyId)
{
    const unsigned short item = toProductionItem(objectIndex, propertyId);
    return [item](const ServicePortPtr& port, unsigned short address, const Bytes& bytes) {
        return cmdIndividualize(port, address, item, bytes);
    };
}

ConfigurationItem::ReadOperation fdskLockStateReader()
{
    return [](const ServicePortPtr& port, unsigned short address) {
        // The single lock-state byte is wrapped into Bytes to fit ReadOperation.
        return Bytes{readFdskLockState(port, address)};
    };
}

ConfigurationItem::WriteOperation fdskLockWriter()
{
    return [](const ServicePortPtr& port, unsigned short address, const Bytes& fdsk) {
        return lockFdsk(port, address, fdsk);
    };
}

ConfigurationItem::WriteOperation fdskWriter()
{
    return [](const ServicePortPtr& port, unsigned short address, const Bytes& fdsk) {
        return writeFdsk(port, address, fdsk);
    };
}

ConfigurationItem::WriteOperation productionFdskWriter()
{
    // The FDSK goes through the production item that toProductionItem maps the security object's
    // FDSK property to.
    return productionItemWriter(security::ObjectIndex, security::FdskPropertyId);
}

ConfigurationItem::ReadOperation serialNumberReader(ConfigurationItem::ReadOperation read)
{
    return [read = std::move(read)](const ServicePortPtr& port, unsigned short address) {
        // The wrapped read's answer counts only if it is six bytes; otherwise
        // NotASerialNumberException.
        return answers::serialNumber(read(port, address));
    };
}

}  // namespace talvo
