// The KNXnet/IP frames that the tunnelling and device-management connectors and the device search
// send and expect: one class per service, each a header and a body of its own class, ready to
// encode when built. GenericDataAckFrame accepts an acknowledge of any service type; its validator
// form accepts only the acknowledge of one channel and sequence counter.
#pragma once

#include "knx/ChannelBodies.h"
#include "knx/ConnectBodies.h"
#include "knx/DataBodies.h"
#include "knx/KnxNetIpFrame.h"
#include "knx/SearchBodies.h"

namespace vormek::knx {

class SearchRequestFrame : public KnxNetIpFrameWith<SearchRequestBody>
{};

class SearchResponseFrame : public KnxNetIpFrameWith<SearchResponseBody>
{};

class TunnelingConnectRequestFrame : public KnxNetIpFrameWith<TunnelingConnectRequestBody>
{};

class ExtendedTunnelingConnectRequestFrame : public KnxNetIpFrameWith<ExtendedTunnelingConnectRequestBody>
{};

class ManagementConnectRequestFrame : public KnxNetIpFrameWith<ManagementConnectRequestBody>
{};

class GenericPositiveConnectResponseFrame : public KnxNetIpFrameWith<GenericPositiveConnectResponseBody>
{};

class NegativeConnectResponseFrame : public KnxNetIpFrameWith<NegativeConnectResponseBody>
{};

class ConnectionStateRequestFrame : public KnxNetIpFrameWith<ConnectionStateRequestBody>
{};

class ConnectionStateResponseFrame : public KnxNetIpFrameWith<ConnectionStateResponseBody>
{};

class DisconnectRequestFrame : public KnxNetIpFrameWith<DisconnectRequestBody>
{};

class DisconnectResponseFrame : public KnxNetIpFrameWith<DisconnectResponseBody>
{};

class DeviceConfigurationRequestFrame : public KnxNetIpFrameWith<DeviceConfigurationRequestBody>
{};

class DeviceConfigurationAckFrame : public KnxNetIpFrameWith<DeviceConfigurationAckBody>
{};

class TunnelingRequestFrame : public KnxNetIpFrameWith<TunnelingRequestBody>
{};

class TunnelingAckFrame : public KnxNetIpFrameWith<TunnelingAckBody>
{};

class GenericDataAckFrame : public KnxNetIpFrameWith<GenericDataAckBody>
{};

// Valid only for the acknowledge of the expected channel and sequence counter; the status and the
// service type are left to the caller, so one validator serves tunnelling and device-configuration
// acknowledges alike.
class GenericDataAckFrameValidator : public GenericDataAckFrame
{
public:
    GenericDataAckFrameValidator(unsigned char channelId, unsigned char sequenceCounter)
        : _channelId(channelId), _sequenceCounter(sequenceCounter)
    {}

    bool isValid() const override;

private:
    unsigned char _channelId;
    unsigned char _sequenceCounter;
};

}  // namespace vormek::knx
