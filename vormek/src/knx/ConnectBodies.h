// Bodies of the KNXnet/IP connect exchange: the connect request for a tunnel, an extended tunnel
// (with a requested individual address) or a device-management connection, and the positive and
// negative connect responses. The frames around them are in knx/KnxNetIpFrames.h.
#pragma once

#include "knx/ChannelBodies.h"
#include "knx/ConnectionBlocks.h"
#include "knx/GreedyFormatter.h"
#include "knx/Hpai.h"
#include "knx/KnxNetIpBody.h"

#include <vector>

namespace vormek::knx {

// Control endpoint, data endpoint, then the CRI that the derived class supplies.
class ConnectRequestBody : public KnxNetIpBody
{
public:
    static constexpr unsigned short ServiceType = 0x0205;

    Hpai& getControlEndpoint() { return _controlEndpoint; }
    Hpai& getDataEndpoint() { return _dataEndpoint; }
    AbstractCRI& getCri() { return *_cri; }

protected:
    ConnectRequestBody();
    // Registers the derived class's CRI behind the two endpoints.
    void attachCri(AbstractCRI& cri);

private:
    Hpai _controlEndpoint;
    Hpai _dataEndpoint;
    AbstractCRI* _cri = nullptr;
};

template <typename Cri>
class ConnectRequestBodyWith : public ConnectRequestBody
{
public:
    ConnectRequestBodyWith() { attachCri(_cri); }

    Cri& getCri() { return _cri; }

private:
    Cri _cri;
};

class TunnelingConnectRequestBody : public ConnectRequestBodyWith<TunnelingCRI>
{};

class ExtendedTunnelingConnectRequestBody : public ConnectRequestBodyWith<ExtendedTunnelingCRI>
{};

class ManagementConnectRequestBody : public ConnectRequestBodyWith<ManagementCRI>
{};

// Channel id, status, data endpoint.
class PositiveConnectResponseBody : public ChannelStatusBody
{
public:
    static constexpr unsigned short ServiceType = 0x0206;

    PositiveConnectResponseBody();

    Hpai& getDataEndpoint() { return _dataEndpoint; }

private:
    Hpai _dataEndpoint;
};

// The positive response with the CRD kept as raw bytes, whatever its connection type.
class GenericPositiveConnectResponseBody : public PositiveConnectResponseBody
{
public:
    GenericPositiveConnectResponseBody();

    const std::vector<unsigned char>& getCrd() const { return _crd.getData(); }
    void setCrd(const std::vector<unsigned char>& crd) { _crd.setData(crd); }

private:
    GreedyFormatter _crd;
};

// Channel id and status only: the 2-byte body of a refused connect.
class NegativeConnectResponseBody : public ChannelStatusBody
{
public:
    static constexpr unsigned short ServiceType = 0x0206;

    NegativeConnectResponseBody() : ChannelStatusBody(ServiceType) {}
};

}  // namespace vormek::knx
