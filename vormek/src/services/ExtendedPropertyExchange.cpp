/*
 * Implements the helpers that the extended property services share: seeding and storing the object
 * inputs, checking them, copying them into a request frame, and the function property exchange. A
 * service's constructor calls writeObjectDefaults or writeFunctionPropertyDefaults, and its call
 * runs storeObjectInputs before run. Its check uses the check helpers, and its execute uses
 * fillObject and exchange or exchangeFunctionProperty. Every input is read back through the
 * service's property store, so each helper sees whatever the last call or setProperty left there.
 */
#include "services/ExtendedPropertyExchange.h"

#include "describe/ReturnCodes.h"
#include "services/ServiceKeys.h"
#include "services/ServicesException.h"

#include <fmt/format.h>

namespace vormek::services::extended_property {

namespace {
constexpr unsigned int FunctionPropertyHeaderSize = 6;
}  // namespace

void writeObjectDefaults(DeviceService& service)
{
    service.setProperty(services::keys::InputIndividualAddress, static_cast<unsigned short>(0));
    service.setProperty(keys::InputObjectType, static_cast<unsigned short>(0));
    service.setProperty(keys::InputObjectInstance, static_cast<unsigned short>(0));
    service.setProperty(keys::InputPropertyId, static_cast<unsigned short>(0));
}

void writeFunctionPropertyDefaults(DeviceService& service)
{
    writeObjectDefaults(service);
    // Empty data is the default; exchangeFunctionProperty then sends the request without setting a
    // data field.
    service.setProperty(keys::InputData, std::vector<unsigned char>());
    service.setProperty(keys::OutputReturnCode, static_cast<unsigned char>(0));
    service.setProperty(keys::OutputData, std::vector<unsigned char>());
}

void storeObjectInputs(DeviceService& service, unsigned short individualAddress, unsigned short objectType,
                       unsigned short objectInstance, unsigned short propertyId)
{
    // The target goes through setIndividualAddress, and exchange later reads it back with
    // getIndividualAddress to filter answers by source.
    service.setIndividualAddress(individualAddress);
    service.setProperty(keys::InputObjectType, objectType);
    service.setProperty(keys::InputObjectInstance, objectInstance);
    service.setProperty(keys::InputPropertyId, propertyId);
}

unsigned short getUShort(const DeviceService& service, const std::string& key)
{
    // Uses convert, not extract, so a value stored under another integer type is accepted as long
    // as it fits.
    return service.getProperty(key).convert<unsigned short>();
}

std::vector<unsigned char> getData(const DeviceService& service)
{
    // Unlike getUShort, this uses extract, which takes the value only when it is exactly a byte
    // vector.
    return service.getProperty(keys::InputData).extract<std::vector<unsigned char>>();
}

void checkPropertyIdGiven(const DeviceService& service, const std::string& prefix)
{
    if (getUShort(service, keys::InputPropertyId) == 0)
        throw InvalidInputParameterException(fmt::format("{}: {} 0 is not valid", prefix, keys::InputPropertyId));
}

void checkTwelveBits(const DeviceService& service, const std::string& prefix, const std::string& key)
{
    // Example: 4095 passes and 4096 is rejected.
    if (getUShort(service, key) > MaxTwelveBitValue)
        throw InvalidInputParameterException(fmt::format("{}: {} (max={})", prefix, key, MaxTwelveBitValue));
}

unsigned int checkFunctionPropertyInputs(const DeviceService& service, const std::string& prefix)
{
    checkPropertyIdGiven(service, prefix);
    checkTwelveBits(service, prefix, keys::InputObjectInstance);
    checkTwelveBits(service, prefix, keys::InputPropertyId);
    // Example: a usable length of 15 leaves 9 data bytes, and a usable length of 6 or less leaves
    // 0.
    const unsigned int usable = service.usableApduLength();
    return usable > FunctionPropertyHeaderSize ? usable - FunctionPropertyHeaderSize : 0;
}

void fillObject(const DeviceService& service, frame::knx::ExtendedPropertyFrame& request)
{
    request.setInterfaceObjectType(getUShort(service, keys::InputObjectType));
    request.setObjectInstance(getUShort(service, keys::InputObjectInstance));
    request.setPropertyId(getUShort(service, keys::InputPropertyId));
}

std::vector<unsigned char> apduOf(const knx::cemi::Frame& telegram)
{
    const unsigned short apci = telegram.getApci();
    // Only the low two bits of the APCI's high byte are kept. For example, an APCI of 0x03C9 gives
    // the bytes 0x03 and 0xC9, and the payload follows them.
    std::vector<unsigned char> apdu{static_cast<unsigned char>((apci >> 8) & 0x03), static_cast<unsigned char>(apci)};
    const std::vector<unsigned char>& payload = telegram.getPayload();
    apdu.insert(apdu.end(), payload.begin(), payload.end());
    return apdu;
}

void exchangeFunctionProperty(DeviceService& service, frame::knx::FunctionPropertyExtRequest& request,
                              RequestEffect effect)
{
    fillObject(service, request);
    const std::vector<unsigned char> data = getData(service);
    if (!data.empty())
        request.setData(frame::Buffer(data));
    const auto response = exchange<frame::knx::FunctionPropertyExtStateResponse>(service, request, effect);

    const unsigned char returnCode = response.getReturnCode();
    // The return code and data are stored before the error check, so output() shows them even when
    // the call ends with an exception.
    service.setProperty(keys::OutputReturnCode, returnCode);
    service.setProperty(keys::OutputData, response.getData().getBytes());
    if (knx::isReturnCodeError(returnCode))
        throwOnReturnCode(returnCode);
}

FunctionPropertyService::FunctionPropertyService(std::shared_ptr<ServicePort> port, const std::string& serviceName)
    : DeviceService(std::move(port))
{
    // The type is set before the defaults, which leave "service.type" untouched.
    setProperty(keys::ServiceType, serviceName);
    writeFunctionPropertyDefaults(*this);
}

bool FunctionPropertyService::call(unsigned short individualAddress, unsigned short objectType,
                                   unsigned short objectInstance, unsigned short propertyId,
                                   const std::vector<unsigned char>& data)
{
    // The data is stored as given; its length is checked only when run reaches the derived
    // service's check.
    storeObjectInputs(*this, individualAddress, objectType, objectInstance, propertyId);
    setProperty(keys::InputData, data);
    return run();
}

// Reads back what exchangeFunctionProperty stored, or the defaults before any run.
unsigned char FunctionPropertyOutput::getReturnCode() const
{
    return get<unsigned char>(keys::OutputReturnCode);
}

std::vector<unsigned char> FunctionPropertyOutput::getData() const
{
    return get<std::vector<unsigned char>>(keys::OutputData);
}

}  // namespace vormek::services::extended_property
