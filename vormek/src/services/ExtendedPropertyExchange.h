// What the four extended property services share (ExtendedPropertyDescriptionRead,
// ExtendedPropertyValueRead, ExtendedFunctionPropertyStateRead, ExtendedFunctionPropertyCommand):
// the object inputs (object type, 12-bit object instance, 12-bit property id) with
// their checks, and the exchange of one request APDU for the response APDU that answers it.
//
// Unlike the other services these build their APDUs with the byte-view management frames
// (frame/knx/PropertyExtValue.h, PropertyExtDescription.h, FunctionPropertyExt.h) and carry them in
// a cEMI telegram with a free payload; an answer is recognised by loading the received APDU into a
// frame of the expected class and asking it whether it answers the request.
#pragma once

#include "frame/knx/ExtendedPropertyFrame.h"
#include "frame/knx/FunctionPropertyExt.h"
#include "knx/Telegrams.h"
#include "services/DeviceService.h"
#include "services/ServiceOutput.h"
#include "services/Transaction.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vormek::services::extended_property {

// The largest object instance, property id and property index (12 bits).
inline constexpr unsigned short MaxTwelveBitValue = 4095;
// The APCI bytes in front of every APDU; the telegram's payload is what follows them.
inline constexpr std::size_t ApciBytes = 2;

// "input.IndividualAddress" 0 (the caller must name the device), then object type, object
// instance and property id 0.
void writeObjectDefaults(DeviceService& service);
// writeObjectDefaults, then "input.Data", "output.ReturnCode" and "output.Data" empty or 0.
void writeFunctionPropertyDefaults(DeviceService& service);
// Stores the target and the object inputs as a call gives them.
void storeObjectInputs(DeviceService& service, unsigned short individualAddress, unsigned short objectType,
                       unsigned short objectInstance, unsigned short propertyId);

// The input under the key as unsigned short (Poco::RangeException beyond 16 bits).
unsigned short getUShort(const DeviceService& service, const std::string& key);
// "input.Data" (Poco::BadCastException when it holds no byte vector).
std::vector<unsigned char> getData(const DeviceService& service);

// InvalidInputParameterException (0x2005) "<prefix>: <key> 0 is not valid" for property id 0.
void checkPropertyIdGiven(const DeviceService& service, const std::string& prefix);
// InvalidInputParameterException (0x2005) "<prefix>: <key> (max=4095)" for a larger value.
void checkTwelveBits(const DeviceService& service, const std::string& prefix, const std::string& key);
// The function property services' checks after the device service's: property id given, object
// instance and property id within 12 bits. Returns how many data bytes a request may carry: the
// usable APDU length less the 6 bytes of APCI and object header (0 when it is not larger).
unsigned int checkFunctionPropertyInputs(const DeviceService& service, const std::string& prefix);

// Object type, object instance and property id of a request from the inputs.
void fillObject(const DeviceService& service, frame::knx::ExtendedPropertyFrame& request);

// The APDU of a decoded telegram: the two APCI bytes, high byte first, then its payload.
std::vector<unsigned char> apduOf(const knx::cemi::Frame& telegram);

// Sends the request APDU to the target in an L_Data.req that the service's prepareFrame
// completes, and waits for the L_Data.ind from the target whose APDU loads into a Response that
// answers the request (Response::isAnswerTo); returns that response. The waits, confirmations and
// their exceptions are those of sendRequestWaitResponse with the request's effect.
template <typename Response, typename Request>
Response exchange(DeviceService& service, const Request& request, RequestEffect effect = RequestEffect::Reads)
{
    knx::cemi::L_Data_Req telegram;
    service.prepareFrame(telegram);
    telegram.setApci(request.getApci());
    telegram.setPayload(request.getBytes(ApciBytes));

    const unsigned short device = service.getIndividualAddress();
    knx::cemi::L_Data_Ind answer;
    const auto answers = [&]() {
        if (answer.getSourceAddress() != device)
            return false;
        std::vector<unsigned char> apdu = apduOf(answer);
        return Response(apdu.data(), apdu.size(), false).isAnswerTo(request);
    };
    sendRequestWaitResponse(service, telegram, answer, answers, effect);

    std::vector<unsigned char> apdu = apduOf(answer);
    return Response(apdu.data(), apdu.size(), false);
}

// The results of a function property command or state read.
class FunctionPropertyOutput : public ServiceOutput
{
public:
    using ServiceOutput::ServiceOutput;

    unsigned char getReturnCode() const;
    std::vector<unsigned char> getData() const;
};

// What the two function property services (ExtendedFunctionPropertyStateRead,
// ExtendedFunctionPropertyCommand) have in common: their defaults, their call and their results.
// Each names its request in execute and checks the length of "input.Data" in check.
class FunctionPropertyService : public DeviceService
{
public:
    using ServiceOutput = FunctionPropertyOutput;

    // Stores the inputs and runs the service; the result is that of the run.
    bool call(unsigned short individualAddress, unsigned short objectType, unsigned short objectInstance,
              unsigned short propertyId, const std::vector<unsigned char>& data);

    ServiceOutput output() const { return ServiceOutput(*this); }

protected:
    // "service.type" is the service's name; then writeFunctionPropertyDefaults.
    FunctionPropertyService(std::shared_ptr<ServicePort> port, const std::string& serviceName);
};

// The function property services' execute: the request from the object inputs and "input.Data",
// exchanged for the A_FunctionPropertyExtState_Response that answers it; stores "output.ReturnCode"
// and "output.Data", then raises a return code of 0x60 or above through throwOnReturnCode. A
// command writes (it may change the device), a state read reads.
void exchangeFunctionProperty(DeviceService& service, frame::knx::FunctionPropertyExtRequest& request,
                              RequestEffect effect);

}  // namespace vormek::services::extended_property
