// KernelManager: the protocol stack that the service port manager owns. init assembles the layers
// over one open KNX port (the link layer, and with `remote` the kernel's transport layer above it);
// sendAndWaitForConfirm is the operation every service request rests on: send one cEMI telegram
// down the stack and wait until it is confirmed, opening the transport connection first when the
// telegram is connection-oriented, and turning the transport layer's indications into kernel
// exceptions.
//
// Confirmations reach the caller through a scoped receive queue on the stack, which the worker fills
// when it publishes a received telegram; several callers may wait at once, each picks its own by
// address. The waits wake when a telegram arrives.
#pragma once

#include "access/core/KnxPort.h"
#include "kernel/core/ProtocolStack.h"

namespace vormek::knx::cemi {
class Frame;
}

namespace vormek::connector {
class ScopedQueueConnectorRxQueue;
}

namespace vormek::kernel {

class KernelManager : public ProtocolStack
{
public:
    using Ptr = std::shared_ptr<KernelManager>;

    static constexpr unsigned int ConnectConfirmTimeoutMs = 1000;

    // Adds the layers and chooses the port stack's transport layer: the interface's own
    // (local) without `remote`, the pass-through one with it.
    void init(const access::KnxPort::Ptr& port, bool remote);

    // Returns once the telegram is confirmed positively. ConfirmTimeoutException (0x300B),
    // NegativeConfirmException (0x3006), DisconnectedException (0x3004),
    // ConnectionFailedNoResponseException / ConnectionFailedRejectedException (0x300A), or the
    // Poco::Exception of a layer that refused the telegram.
    void sendAndWaitForConfirm(const access::KnxPacket::Ptr& packet, unsigned int timeoutMs);
    // Opens the transport connection to the telegram's destination unless one is open.
    void ensureConnection(const knx::cemi::Frame& telegram);
    // The confirmation or disconnect indication for the address within the time-out.
    void waitForConfirm(connector::ScopedQueueConnectorRxQueue& queue, unsigned short address, unsigned int timeoutMs);
};

}  // namespace vormek::kernel
