// Bodies of the KNXnet/IP data exchange on an open connection: tunnelling and device-configuration
// requests (connection header + cEMI frame) and their acknowledges (connection header only), with
// the helpers that fill them for one request or acknowledge.
#pragma once

#include "knx/ConnectionHeader.h"
#include "knx/GreedyFormatter.h"
#include "knx/KnxNetIpBody.h"

#include <vector>

namespace vormek::knx {

// Connection header, then the cEMI frame up to the end of the data.
class DataRequestBody : public KnxNetIpBody
{
public:
    ConnectionHeader& getConnectionHeader() { return _connectionHeader; }
    const ConnectionHeader& getConnectionHeader() const { return _connectionHeader; }
    const std::vector<unsigned char>& getCemi() const { return _cemi.getData(); }
    void setCemi(const std::vector<unsigned char>& cemi) { _cemi.setData(cemi); }

protected:
    explicit DataRequestBody(unsigned short serviceType);

private:
    ConnectionHeader _connectionHeader;
    GreedyFormatter _cemi;
};

class TunnelingRequestBody : public DataRequestBody
{
public:
    static constexpr unsigned short ServiceType = 0x0420;

    TunnelingRequestBody() : DataRequestBody(ServiceType) {}
};

class DeviceConfigurationRequestBody : public DataRequestBody
{
public:
    static constexpr unsigned short ServiceType = 0x0310;

    DeviceConfigurationRequestBody() : DataRequestBody(ServiceType) {}
};

// The connection header alone.
class DataAckBody : public KnxNetIpBody
{
public:
    ConnectionHeader& getConnectionHeader() { return _connectionHeader; }
    const ConnectionHeader& getConnectionHeader() const { return _connectionHeader; }

protected:
    DataAckBody(unsigned short serviceType, bool checksServiceType);

private:
    ConnectionHeader _connectionHeader;
};

class TunnelingAckBody : public DataAckBody
{
public:
    static constexpr unsigned short ServiceType = 0x0421;

    TunnelingAckBody() : DataAckBody(ServiceType, true) {}
};

class DeviceConfigurationAckBody : public DataAckBody
{
public:
    static constexpr unsigned short ServiceType = 0x0311;

    DeviceConfigurationAckBody() : DataAckBody(ServiceType, true) {}
};

// An acknowledge of either kind: its frame accepts any service type.
class GenericDataAckBody : public DataAckBody
{
public:
    static constexpr unsigned short ServiceType = 0x0000;

    GenericDataAckBody() : DataAckBody(ServiceType, false) {}
};

// setDefaults on the body, then channel id, sequence counter and cEMI bytes.
void setupDataRequestBody(DataRequestBody& body, const std::vector<unsigned char>& cemi,
                          unsigned char channelId, unsigned char sequenceCounter);

// setDefaults on the body, then channel id, sequence counter and status 0.
void setupDataAckBody(DataAckBody& body, unsigned char channelId, unsigned char sequenceCounter);

}  // namespace vormek::knx
