// The tests by which the kernel manager recognises, among the telegrams that the protocol stack
// publishes, the answer to a telegram it sent to address A: the local confirmation (L_Data.con),
// and the transport layer's disconnect indication (T_Disconnect; with the confirm flag set it means
// that the connection could not be established; as an L_Data.con it confirms a T_Disconnect of this
// side). Each test decodes the bytes as a cEMI telegram and is false when they do not decode into a
// valid one.
#pragma once

#include "connector/Connector.h"

namespace vormek::kernel {

bool isConfirm(const connector::PacketPtr& packet, unsigned short address);
bool isNegativeConfirm(const connector::PacketPtr& packet, unsigned short address);
bool isDisconnectIndication(const connector::PacketPtr& packet, unsigned short address);
bool isDisconnectFailed(const connector::PacketPtr& packet, unsigned short address);
// The disconnect indication of the partner's own T_Disconnect (it names the partner as source).
bool isPartnerDisconnect(const connector::PacketPtr& packet, unsigned short address);
// The positive L_Data.con of a T_Connect to the address: a new connection to it.
bool isConnectConfirm(const connector::PacketPtr& packet, unsigned short address);

// One packet from the queue (Poco::TimeoutException when none comes in time); the packet when it
// is a confirmation or disconnect indication for the address, else an empty pointer.
connector::PacketPtr receiveConfirm(connector::Connector& queue, unsigned short address, unsigned long timeoutMs);

}  // namespace vormek::kernel
