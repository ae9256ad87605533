/*
 * Reads property elements from a device. call stores the five inputs and runs the base cycle.
 * check validates the device and header inputs. execute builds a PropertyValue_Read request,
 * completes it with prepareFrame and hands it to the shared property_value exchange as a read. The
 * ServiceOutput getters then extract the typed "output." results.
 */
#include "services/PropertyValueRead.h"

#include "knx/ApplicationScaffolds.h"
#include "services/PropertyValueExchange.h"
#include "services/ServiceKeys.h"
#include "services/Transaction.h"

namespace vormek::services {


PropertyValueRead::PropertyValueRead(std::shared_ptr<ServicePort> port) : DeviceService(std::move(port))
{
    // The base constructor has already stored its defaults, so the "service.type" set here
    // replaces the base's "Service".
    writeDefaults();
}

PropertyValueRead::PropertyValueRead(const Service& parent) : DeviceService(parent.servicePortPtr())
{
    writeDefaults();
    // The copy comes after the defaults, so the parent's inputs win and any input the parent lacks
    // keeps its default.
    copyInputs(parent, *this);
}

void PropertyValueRead::writeDefaults()
{
    setProperty(keys::ServiceType, std::string("PropertyValueRead"));
    property_value::writeDefaults(*this);
}

bool PropertyValueRead::call(unsigned short individualAddress, unsigned char objectIndex, unsigned char propertyId,
                             unsigned char numberOfElements, unsigned short startIndex)
{
    property_value::storeInputs(*this, individualAddress, objectIndex, propertyId, numberOfElements, startIndex);
    return run();
}

void PropertyValueRead::check()
{
    DeviceService::check();
    property_value::checkHeader(*this);
}

bool PropertyValueRead::execute()
{
    knx::PropertyValue_Read_Scaffold request;
    // The header is filled before prepareFrame, which sets the frame's defaults and hop count but
    // keeps the APCI and payload.
    property_value::fillHeader(*this, request.getPayloadFormatter());
    prepareFrame(request);
    property_value::exchange(*this, request, RequestEffect::Reads);
    // Any failure of the exchange leaves as an exception, which run records and rethrows;
    // otherwise execute reports true.
    return true;
}

unsigned char PropertyValueRead::ServiceOutput::getObjectIndex() const
{
    // start empties every "output." key, so a getter called before a run has stored its results
    // throws Poco::InvalidAccessException.
    return get<unsigned char>(keys::OutputObjectIndex);
}

unsigned char PropertyValueRead::ServiceOutput::getPropertyId() const
{
    return get<unsigned char>(keys::OutputPropertyId);
}

unsigned char PropertyValueRead::ServiceOutput::getNumberOfElements() const
{
    return get<unsigned char>(keys::OutputNumberOfElements);
}

unsigned short PropertyValueRead::ServiceOutput::getStartIndex() const
{
    return get<unsigned short>(keys::OutputStartIndex);
}

std::vector<unsigned char> PropertyValueRead::ServiceOutput::getData() const
{
    return get<std::vector<unsigned char>>(keys::OutputData);
}

}  // namespace vormek::services
