// The waits and periods of a KNXnet/IP connection. The defaults are those of the KNXnet/IP
// connection protocol; tests shorten them so that heartbeats, idle closes and repetitions can be
// watched without waiting seconds.
#pragma once

namespace vormek::access {

struct KnxNetIpTimings
{
    // Wait for the CONNECT_RESPONSE (one attempt).
    unsigned int connectResponseMs = 3000;
    // Wait per attempt for the DISCONNECT_RESPONSE.
    unsigned int disconnectResponseMs = 3000;
    // Wait for the DISCONNECT_RESPONSE when close ends the connection (one attempt): a server
    // that answers does so within milliseconds, and close returns promptly from one that does not.
    unsigned int disconnectOnCloseMs = 200;
    // Wait per attempt for the CONNECTIONSTATE_RESPONSE.
    unsigned int connectionStateResponseMs = 6000;
    // Wait per attempt for the acknowledge of a data request.
    unsigned int dataAckMs = 3000;
    // Wait for a TUNNELLING_FEATURE_RESPONSE.
    unsigned int featureResponseMs = 3000;
    // Tick of the heartbeat timer.
    long heartbeatTickMs = 2500;
    // A heartbeat is due when the last one succeeded this long ago.
    long heartbeatIntervalMs = 60000;
    // Over UDP a heartbeat is also due when nothing was read for this long.
    long quietIntervalMs = 2500;
    // Start delay and period of the device management connection's idle timer.
    long idleTimerMs = 5000;
    // Pause of the receive worker after a CONNECT_RESPONSE.
    long connectResponsePauseMs = 50;
};

}  // namespace vormek::access
