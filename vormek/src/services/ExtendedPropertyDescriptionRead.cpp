/*
 * Reads the description of one interface object property in a single request and response. The
 * constructor seeds every input and output with 0 or false, so output() can be read before any
 * run. call stores the inputs and starts run, which goes through check and then execute. execute
 * copies every field of the response into the outputs first and only then compares the response
 * with the request, so a caller can still see what a rejected description said.
 */
#include "services/ExtendedPropertyDescriptionRead.h"

#include "frame/knx/PropertyExtDescription.h"
#include "services/ExtendedPropertyExchange.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

namespace vormek::services {

namespace ext = extended_property;

namespace {
// Used both as the "service.type" value and as the prefix of every input error message that check
// raises.
const std::string ServiceName = "ExtendedPropertyDescriptionRead";
}  // namespace

ExtendedPropertyDescriptionRead::ExtendedPropertyDescriptionRead(std::shared_ptr<ServicePort> port)
    : DeviceService(std::move(port))
{
    setProperty(keys::ServiceType, ServiceName);
    ext::writeObjectDefaults(*this);
    // The index is always sent, but the response is matched on it only when the property id is 0.
    setProperty(keys::InputPropertyIndex, static_cast<unsigned short>(0));
    setProperty(keys::OutputPropertyId, static_cast<unsigned short>(0));
    setProperty(keys::OutputPropertyIndex, static_cast<unsigned short>(0));
    setProperty(keys::OutputMainDpt, static_cast<unsigned short>(0));
    setProperty(keys::OutputSubDpt, static_cast<unsigned short>(0));
    setProperty(keys::OutputWriteEnabled, false);
    setProperty(keys::OutputPdt, static_cast<unsigned char>(0));
    setProperty(keys::OutputMaxNumberOfElements, static_cast<unsigned short>(0));
    setProperty(keys::OutputReadLevel, static_cast<unsigned char>(0));
    setProperty(keys::OutputWriteLevel, static_cast<unsigned char>(0));
}

bool ExtendedPropertyDescriptionRead::call(unsigned short individualAddress, unsigned short objectType,
                                           unsigned short objectInstance, unsigned short propertyId,
                                           unsigned short propertyIndex)
{
    ext::storeObjectInputs(*this, individualAddress, objectType, objectInstance, propertyId);
    setProperty(keys::InputPropertyIndex, propertyIndex);
    return run();
}

void ExtendedPropertyDescriptionRead::check()
{
    // There is no checkPropertyIdGiven here, unlike the value read: a property id of 0 is how a
    // caller asks for a property by its index.
    DeviceService::check();
    ext::checkTwelveBits(*this, ServiceName, keys::InputObjectInstance);
    ext::checkTwelveBits(*this, ServiceName, keys::InputPropertyId);
    ext::checkTwelveBits(*this, ServiceName, keys::InputPropertyIndex);
}

bool ExtendedPropertyDescriptionRead::execute()
{
    const unsigned short propertyId = ext::getUShort(*this, keys::InputPropertyId);
    const unsigned short propertyIndex = ext::getUShort(*this, keys::InputPropertyIndex);

    frame::knx::PropertyExtDescriptionRead request;
    ext::fillObject(*this, request);
    request.setPropertyIndex(propertyIndex);
    const auto response = ext::exchange<frame::knx::PropertyExtDescriptionResponse>(*this, request);

    setProperty(keys::OutputPropertyId, response.getPropertyId());
    setProperty(keys::OutputPropertyIndex, response.getPropertyIndex());
    setProperty(keys::OutputMainDpt, response.getMainDpt());
    setProperty(keys::OutputSubDpt, response.getSubDpt());
    // Any non-zero write-enable field in the response becomes true.
    setProperty(keys::OutputWriteEnabled, response.getWriteEnabled() != 0);
    setProperty(keys::OutputPdt, response.getPropertyDataType());
    setProperty(keys::OutputMaxNumberOfElements, response.getMaxNumberOfElements());
    setProperty(keys::OutputReadLevel, response.getReadLevelAccess());
    setProperty(keys::OutputWriteLevel, response.getWriteLevelAccess());

    // Example: asking with id 0 and index 3 and getting a description of index 4 is a mismatch.
    // With id 0 the returned id is not compared, and with a non-zero id the returned index is not
    // compared.
    if (propertyId == 0 && response.getPropertyIndex() != propertyIndex)
        throw DeviceErrorException("PropertyIndex mismatch");
    if (propertyId != 0 && response.getPropertyId() != propertyId)
        throw DeviceErrorException("PropertyId mismatch");
    // A description with no elements counts as the device refusing, even when the id or the index
    // matched.
    if (response.getMaxNumberOfElements() == 0)
        throw NegativeResponseException();
    return true;
}

// Each getter reads back what execute or the constructor last stored under its key.
unsigned short ExtendedPropertyDescriptionRead::ServiceOutput::getPropertyId() const
{
    return get<unsigned short>(keys::OutputPropertyId);
}

unsigned short ExtendedPropertyDescriptionRead::ServiceOutput::getPropertyIndex() const
{
    return get<unsigned short>(keys::OutputPropertyIndex);
}

unsigned short ExtendedPropertyDescriptionRead::ServiceOutput::getMainDpt() const
{
    return get<unsigned short>(keys::OutputMainDpt);
}

unsigned short ExtendedPropertyDescriptionRead::ServiceOutput::getSubDpt() const
{
    return get<unsigned short>(keys::OutputSubDpt);
}

bool ExtendedPropertyDescriptionRead::ServiceOutput::getWriteEnabled() const
{
    return get<bool>(keys::OutputWriteEnabled);
}

unsigned char ExtendedPropertyDescriptionRead::ServiceOutput::getPdt() const
{
    return get<unsigned char>(keys::OutputPdt);
}

unsigned short ExtendedPropertyDescriptionRead::ServiceOutput::getMaxNumberOfElements() const
{
    return get<unsigned short>(keys::OutputMaxNumberOfElements);
}

unsigned char ExtendedPropertyDescriptionRead::ServiceOutput::getReadLevel() const
{
    return get<unsigned char>(keys::OutputReadLevel);
}

unsigned char ExtendedPropertyDescriptionRead::ServiceOutput::getWriteLevel() const
{
    return get<unsigned char>(keys::OutputWriteLevel);
}

}  // namespace vormek::services
