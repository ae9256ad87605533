// The small KNXnet/IP bodies that name a communication channel: the connection-state and
// disconnect requests (channel id, reserved byte, control endpoint) and the responses that carry
// only a channel id and a status (connection state, disconnect, and the connect responses of
// knx/ConnectBodies.h built on them).
#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Hpai.h"
#include "knx/KnxNetIpBody.h"

namespace vormek::knx {

// Channel id, reserved byte (0), control endpoint.
class ChannelRequestBody : public KnxNetIpBody
{
public:
    // Reserved byte 0.
    void setDefaults() override;

    unsigned char getChannelId() const { return _channelId.getValue(); }
    void setChannelId(unsigned char channelId) { _channelId.setValue(channelId); }
    Hpai& getControlEndpoint() { return _controlEndpoint; }

protected:
    explicit ChannelRequestBody(unsigned short serviceType);

private:
    ByteFormatter _channelId;
    ByteFormatter _reserved;
    Hpai _controlEndpoint;
};

// Channel id, status; derived bodies append their fields.
class ChannelStatusBody : public KnxNetIpBody
{
public:
    unsigned char getChannelId() const { return _channelId.getValue(); }
    void setChannelId(unsigned char channelId) { _channelId.setValue(channelId); }
    unsigned char getStatus() const { return _status.getValue(); }
    void setStatus(unsigned char status) { _status.setValue(status); }

protected:
    explicit ChannelStatusBody(unsigned short serviceType);

private:
    ByteFormatter _channelId;
    ByteFormatter _status;
};

class ConnectionStateRequestBody : public ChannelRequestBody
{
public:
    static constexpr unsigned short ServiceType = 0x0207;

    ConnectionStateRequestBody() : ChannelRequestBody(ServiceType) {}
};

class ConnectionStateResponseBody : public ChannelStatusBody
{
public:
    static constexpr unsigned short ServiceType = 0x0208;

    ConnectionStateResponseBody() : ChannelStatusBody(ServiceType) {}
};

class DisconnectRequestBody : public ChannelRequestBody
{
public:
    static constexpr unsigned short ServiceType = 0x0209;

    DisconnectRequestBody() : ChannelRequestBody(ServiceType) {}
};

class DisconnectResponseBody : public ChannelStatusBody
{
public:
    static constexpr unsigned short ServiceType = 0x020A;

    DisconnectResponseBody() : ChannelStatusBody(ServiceType) {}
};

}  // namespace vormek::knx
