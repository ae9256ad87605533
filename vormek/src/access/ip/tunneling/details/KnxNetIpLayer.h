// KnxNetIpLayer: one link of the layer chain under a KNXnet/IP connector.
//
// A connector (KnxNetIpConnector) talks to its server through two layers: a socket layer at the
// bottom (KnxNetIpSocketLayer: UDP or TCP socket, framing) and a transport layer above it
// (KnxNetIpTransportLayer: request/response exchanges, data acknowledges). Layers know their
// owning connector (which outlives them) and their neighbours through weak references; the
// connector links them once when it builds them, before its receive worker starts.
#pragma once

#include "connector/Packet.h"

#include <memory>
#include <vector>

namespace vormek::access {

class KnxNetIpConnector;

class KnxNetIpLayer
{
public:
    using Ptr = std::shared_ptr<KnxNetIpLayer>;

    explicit KnxNetIpLayer(KnxNetIpConnector& owner);
    KnxNetIpLayer(const KnxNetIpLayer&) = delete;
    KnxNetIpLayer& operator=(const KnxNetIpLayer&) = delete;
    virtual ~KnxNetIpLayer();

    // Does nothing here; the socket layer closes its socket.
    virtual void stop();
    virtual void send(const std::vector<unsigned char>& bytes) = 0;
    virtual void onReceive(const connector::PacketPtr& packet) = 0;
    // The receive path below has failed; does nothing here.
    virtual void onTerminated();

    // lower's upper := upper, upper's lower := lower.
    static void link(const Ptr& lower, const Ptr& upper);
    // onTerminated on every layer above (topmost first), then stop on every layer below.
    void propagateTermination();

    KnxNetIpConnector& getOwner() const { return *_owner; }

protected:
    void notifyRx(const connector::PacketPtr& packet);
    void notifyTx(const connector::PacketPtr& packet);
    // The upper layer's onReceive; nothing when there is none.
    void passUp(const connector::PacketPtr& packet);
    // The lower layer's send; nothing when there is none.
    void passDown(const std::vector<unsigned char>& bytes);

    Ptr getUpper() const { return _upper.lock(); }
    Ptr getLower() const { return _lower.lock(); }

private:
    KnxNetIpConnector* _owner;
    std::weak_ptr<KnxNetIpLayer> _upper;
    std::weak_ptr<KnxNetIpLayer> _lower;
};

}  // namespace vormek::access
