// LocalTransportLayer: the port-stack layer that lets the protocol kernel use the interface's own
// (cEMI local) transport layer instead of running one itself.
//
// Downwards it turns the kernel's L_Data.req telegrams into the interface's transport services:
// T_Connect and T_Disconnect are handled here (they only set or clear the peer address),
// T_Data_Connected and T_Data_Individual go to the interface as T_Data_Connected.req (0x41) and
// T_Data_Individual.req (0x4A) with control fields, addresses and TPCI cleared; other telegrams
// go down unchanged. Each L_Data.req is confirmed to the stack's users with a local L_Data.con
// copy once it has been handled: after the send below succeeded, never for a failed one.
// Upwards it turns T_Data_Connected.ind (0x89) and T_Data_Individual.ind (0x94) back into
// L_Data.ind telegrams from the peer address.
//
// The peer address is the only state shared by the sending thread and the port's receive thread
// and is exchanged atomically.
#pragma once

#include "stack/core/AbstractLayer.h"

#include <atomic>

namespace vormek::stack {

class LocalTransportLayer : public KnxLayer
{
public:
    using KnxLayer::KnxLayer;

    void send(const connector::PacketPtr& packet) override;
    void receive(const connector::PacketPtr& packet) override;

    unsigned short getPeerAddress() const { return _peerAddress.load(); }

private:
    std::atomic<unsigned short> _peerAddress{0};
};

}  // namespace vormek::stack
