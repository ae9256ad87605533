/*
 * Specialises the KNXnet/IP connector for device management connections. It builds that kind's
 * connect, data request and data ack frames, and passes received device configuration requests
 * into the base class's data request path. When built to close when idle, each connect starts an
 * idle timer. Every send sets an activity flag, and each idle tick clears it. A tick that finds
 * the flag already clear closes the connection with a full DISCONNECT exchange.
 */
#include "access/ip/tunneling/details/DeviceConfigurationConnector.h"

#include "access/core/Exception.h"
#include "knx/KnxNetIpFrames.h"

namespace vormek::access {

DeviceConfigurationConnector::DeviceConfigurationConnector(bool closeWhenIdle)
    : _closeWhenIdle(closeWhenIdle)
{
}

DeviceConfigurationConnector::~DeviceConfigurationConnector()
{
    try {
        if (isOpen())
            close();
    } catch (...) {
        // a failed close at destruction is already logged and stored
    }
    _idleTimer.stop();
}

void DeviceConfigurationConnector::connect()
{
    try {
        KnxNetIpConnector::connect();
    } catch (const NoMoreConnectionsException& e) {
        // The refusal for want of free connections is reported as device management already being
        // open.
        throw DeviceManagementAlreadyOpenException(e.message());
    }
    if (_closeWhenIdle) {
        // Any timer from an earlier connection is stopped, and the flag is cleared, so a send made
        // before this connect does not count for the new connection.
        _idleTimer.stop();
        _activity.store(false);
        // The first delay and the period are both one idle interval. With 60000 ms, a connection
        // unused since its connect closes at the tick at 60 s. One last used at 10 s has its flag
        // cleared at 60 s and closes at 120 s.
        const long period = getTimings().idleTimerMs;
        _idleTimer.start(period, period, [this] { onIdleTimer(); });
    }
}

void DeviceConfigurationConnector::cancelTimers()
{
    // disconnect calls this and may be running on the idle timer's own tick (onIdleTimer →
    // closeConnection), so the idle timer is cancelled rather than stopped.
    _idleTimer.cancel();
    KnxNetIpConnector::cancelTimers();
}

void DeviceConfigurationConnector::stopTimers()
{
    _idleTimer.stop();
    KnxNetIpConnector::stopTimers();
}

void DeviceConfigurationConnector::txImpl(connector::PacketPtr packet)
{
    _activity.store(true);
    KnxNetIpConnector::txImpl(std::move(packet));
}

void DeviceConfigurationConnector::onIdleTimer()
{
    // exchange reads and clears the flag in one step, so any number of sends in a period buys
    // exactly one more period.
    if (_activity.exchange(false))
        return;
    _idleTimer.stop();
    closeConnection(Farewell::Exchange);
}

void DeviceConfigurationConnector::buildConnectRequest(std::vector<unsigned char>& bytes)
{
    knx::ManagementConnectRequestFrame request;
    fillHpai(request.getBody().getControlEndpoint());
    fillHpai(request.getBody().getDataEndpoint());
    request.encode(bytes);
}

void DeviceConfigurationConnector::buildDataRequest(std::vector<unsigned char>& bytes,
                                                    const std::vector<unsigned char>& cemi, unsigned char channelId,
                                                    unsigned char sequenceCounter)
{
    knx::DeviceConfigurationRequestFrame request;
    knx::setupDataRequestBody(request.getBody(), cemi, channelId, sequenceCounter);
    request.encode(bytes);
}

void DeviceConfigurationConnector::buildDataAck(std::vector<unsigned char>& bytes, unsigned char channelId,
                                                unsigned char sequenceCounter)
{
    knx::DeviceConfigurationAckFrame ack;
    knx::setupDataAckBody(ack.getBody(), channelId, sequenceCounter);
    ack.encode(bytes);
}

void DeviceConfigurationConnector::onDeviceConfigurationRequest(const connector::PacketPtr& packet)
{
    knx::DeviceConfigurationRequestFrame request;
    // The base class decodes the frame into this request, checks its channel and sequence, and
    // passes the cEMI up.
    onDataRequestFrame(packet, request, request.getBody(), "Device Configuration Request");
}

}  // namespace vormek::access
