// DeviceConfigurationConnector: the KNXnet/IP connector of a device management connection
// (connection type 3) to the KNXnet/IP server itself. cEMI local device management messages
// travel in DEVICE_CONFIGURATION_REQUEST frames, each acknowledged over UDP.
//
// Built to close when idle (as the tunnelling port builds it), every connect starts an idle timer
// on the shared pool: a connection nobody sends on ends itself after one idle period (events 3,
// 5, 4 with a DISCONNECT_REQUEST on the wire), and the next send connects again.
#pragma once

#include "access/ip/tunneling/details/StoppableTimer.h"
#include "access/ip/tunneling/details/KnxNetIpConnector.h"


#include <atomic>

namespace vormek::access {

class DeviceConfigurationConnector : public KnxNetIpConnector
{
public:
    using Ptr = std::shared_ptr<DeviceConfigurationConnector>;

    explicit DeviceConfigurationConnector(bool closeWhenIdle);
    // Closes the connector when it is still open, then ends the idle timer.
    ~DeviceConfigurationConnector() override;

    bool isCloseWhenIdle() const { return _closeWhenIdle; }

    // The idle timer's callback: clears the activity flag, or, when nothing was sent during the
    // period, stops the timer and closes the connection.
    void onIdleTimer();

protected:
    void txImpl(connector::PacketPtr packet) override;
    // A refusal for want of free connections becomes DeviceManagementAlreadyOpenException.
    void connect() override;
    void cancelTimers() override;
    void stopTimers() override;
    void buildConnectRequest(std::vector<unsigned char>& bytes) override;
    void buildDataRequest(std::vector<unsigned char>& bytes, const std::vector<unsigned char>& cemi,
                          unsigned char channelId, unsigned char sequenceCounter) override;
    void buildDataAck(std::vector<unsigned char>& bytes, unsigned char channelId,
                      unsigned char sequenceCounter) override;
    void onDeviceConfigurationRequest(const connector::PacketPtr& packet) override;

private:
    const bool _closeWhenIdle;
    std::atomic<bool> _activity{false};
    StoppableTimer _idleTimer;
};

}  // namespace vormek::access
