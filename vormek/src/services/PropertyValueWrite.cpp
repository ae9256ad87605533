/*
 * Writes property elements to a device and can insist on an exact echo. call stores the header
 * inputs, the data and the verify flag, then runs the base cycle. check validates the data length
 * against the element count and the maximum that checkHeader returns. execute sends a
 * PropertyValue_Write request with the data. When verification is on, it passes the echo returned
 * by the exchange to checkWrittenData, which also decides whether the bytes are masked as a
 * secret.
 */
#include "services/PropertyValueWrite.h"

#include "knx/ApplicationScaffolds.h"
#include "services/PropertyValueExchange.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"
#include "services/Transaction.h"
#include "services/WrittenDataCheck.h"

#include <fmt/format.h>

namespace vormek::services {


namespace {

std::vector<unsigned char> dataInput(const Service& service)
{
    // extract needs exactly a std::vector<unsigned char>; a value of any other type throws
    // Poco::BadCastException.
    return service.getProperty(keys::InputData).extract<std::vector<unsigned char>>();
}

}  // namespace

PropertyValueWrite::PropertyValueWrite(std::shared_ptr<ServicePort> port) : DeviceService(std::move(port))
{
    writeDefaults();
}

PropertyValueWrite::PropertyValueWrite(const Service& parent) : DeviceService(parent.servicePortPtr())
{
    writeDefaults();
    copyInputs(parent, *this);
}

void PropertyValueWrite::writeDefaults()
{
    setProperty(keys::ServiceType, std::string("PropertyValueWrite"));
    property_value::writeDefaults(*this);
    // A one-byte default keeps the data input non-empty before any call stores real data.
    setProperty(keys::InputData, std::vector<unsigned char>{0x00});
    setProperty(keys::InputVerifyResponseData, true);
    writeSecretDataDefault(*this);
}

bool PropertyValueWrite::call(unsigned short individualAddress, unsigned char objectIndex, unsigned char propertyId,
                              unsigned char numberOfElements, unsigned short startIndex,
                              const std::vector<unsigned char>& data, bool verifyResponseData)
{
    property_value::storeInputs(*this, individualAddress, objectIndex, propertyId, numberOfElements, startIndex);
    setProperty(keys::InputData, data);
    setProperty(keys::InputVerifyResponseData, verifyResponseData);
    return run();
}

bool PropertyValueWrite::call(unsigned short individualAddress, unsigned char objectIndex, unsigned char propertyId,
                              unsigned char numberOfElements, unsigned short startIndex, unsigned char value,
                              bool verifyResponseData)
{
    // The value becomes one data byte. With numberOfElements 2, check then finds length 1 < 2 and
    // throws.
    return call(individualAddress, objectIndex, propertyId, numberOfElements, startIndex,
                std::vector<unsigned char>{value}, verifyResponseData);
}

void PropertyValueWrite::check()
{
    DeviceService::check();
    const unsigned int maxDataLength = property_value::checkHeader(*this);
    const std::size_t dataLength = dataInput(*this).size();
    const unsigned char count = getProperty(keys::InputNumberOfElements).convert<unsigned char>();
    // Example: count 3 and maximum 10 reject 2 bytes and accept 3 to 10 bytes; empty data is
    // rejected even when count is 0. The message names only the key and the limits, never the
    // bytes.
    if (dataLength == 0 || dataLength < count || dataLength > maxDataLength)
        throw InvalidInputParameterException(
            fmt::format("{} (size min={} max={})", keys::InputData, count, maxDataLength));
}

bool PropertyValueWrite::execute()
{
    // The data is read once, so the bytes sent and the bytes compared with the echo are the same
    // vector.
    const std::vector<unsigned char> data = dataInput(*this);
    knx::PropertyValue_Write_Scaffold request;
    property_value::fillHeader(*this, request.getPayloadFormatter());
    request.getPayloadFormatter().setData(data);
    prepareFrame(request);
    const std::vector<unsigned char> echo = property_value::exchange(*this, request, RequestEffect::Writes);

    // The third argument asks checkWrittenData to mask the bytes when the property id and data
    // match a known secret item.
    if (getProperty(keys::InputVerifyResponseData).convert<bool>())
        checkWrittenData(*this, echo, data,
                         isKnownSecretProperty(getProperty(keys::InputPropertyId).convert<unsigned char>(), data));
    return true;
}

void PropertyValueWrite::setSecretData(bool secret)
{
    // Stored as an input, so it lasts over later calls and a child built with copyInputs inherits
    // it.
    setProperty(keys::InputSecretData, secret);
}

}  // namespace vormek::services
