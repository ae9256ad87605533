// Bodies of the KNXnet/IP search: the search request (the discovery endpoint) and the search
// response (control endpoint, device information, supported service families, then any further
// description blocks as raw bytes for the device search to parse).
#pragma once

#include "knx/DeviceInformationDIB.h"
#include "knx/GreedyFormatter.h"
#include "knx/Hpai.h"
#include "knx/KnxNetIpBody.h"
#include "knx/SupportedServicesDIB.h"

#include <vector>

namespace vormek::knx {

// A body made of one endpoint.
class HpaiBody : public KnxNetIpBody
{
public:
    Hpai& getHpai() { return _hpai; }
    const Hpai& getHpai() const { return _hpai; }

protected:
    explicit HpaiBody(unsigned short serviceType);

private:
    Hpai _hpai;
};

class SearchRequestBody : public HpaiBody
{
public:
    static constexpr unsigned short ServiceType = 0x0201;

    SearchRequestBody() : HpaiBody(ServiceType) {}
};

class SearchResponseBody : public KnxNetIpBody
{
public:
    static constexpr unsigned short ServiceType = 0x0202;

    SearchResponseBody();

    Hpai& getControlEndpoint() { return _controlEndpoint; }
    const Hpai& getControlEndpoint() const { return _controlEndpoint; }
    DeviceInformationDIB& getDeviceInformation() { return _deviceInformation; }
    const DeviceInformationDIB& getDeviceInformation() const { return _deviceInformation; }
    SupportedServicesDIB& getSupportedServices() { return _supportedServices; }
    const SupportedServicesDIB& getSupportedServices() const { return _supportedServices; }
    // The description blocks behind the supported service families, unparsed.
    const std::vector<unsigned char>& getDibData() const { return _dibData.getData(); }
    void setDibData(const std::vector<unsigned char>& data) { _dibData.setData(data); }

private:
    Hpai _controlEndpoint;
    DeviceInformationDIB _deviceInformation;
    SupportedServicesDIB _supportedServices;
    GreedyFormatter _dibData;
};

}  // namespace vormek::knx
