// AbstractStack: the small layered stack that every access port owns.
//
// The stack is a connector itself: the protocol kernel's link layer and the service port send
// into it and listen on it (packet signal, scoped receive queues) exactly as on a port. Below it
// is the port that owns it (the "lower" connector, not owned); inside it an ordered list of
// layers, bottom (next to the port) first. The port feeds every received packet into receive();
// send() runs txImpl in the caller's thread, which enters the top layer.
//
//   users  --send-->  top layer ... bottom layer --sendDown--> port
//   users <--notifyRx-- top layer ... bottom layer <--receive-- port
//
// What leaves the stack upwards is also given at once, on the delivering thread, to the listeners
// of the immediate receive signal: for a user that only passes packets on without blocking (the
// protocol kernel's link layer), which so spares them the trip through the notification thread.
//
// Layers are held through shared ownership and looked up under a lock, so setLayer may replace a
// layer while packets of other threads pass through the stack: a packet keeps the layer it
// entered alive until it has left it. The stack is never opened; its notifications run from
// construction on, without a thread of their own: the packet and event signals are emitted on the
// thread that reports (the port's delivering thread, a sender).
//
// A failed send is never swallowed: it is thrown on to the sender, who reports it, and noted in
// the log at debug level ("Error on send: {}"). A failure on the receive path is logged ("Error on receive: {}") and the packet dropped.
#pragma once

#include "connector/QueueConnector.h"
#include "stack/core/AbstractLayer.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vormek::stack {

class AbstractStack : public connector::QueueConnector
{
public:
    using Ptr = std::shared_ptr<AbstractStack>;

    explicit AbstractStack(connector::Connector* lower);

    // StackException "A layer with the same id already exist" when the id is taken.
    void addLayer(std::unique_ptr<AbstractLayer> layer);
    // StackException "No layer with the id exist" when there is none.
    std::shared_ptr<AbstractLayer> getLayer(int id) const;
    // Replaces the layer of an existing id, keeping the order; does nothing for an unknown id.
    void setLayer(int id, std::unique_ptr<AbstractLayer> layer);

    using QueueConnector::receive;
    // Entry of a packet from the port, on the thread that delivered it.
    void receive(const connector::PacketPtr& packet);
    // The immediate receive signal first, then the scoped receive queues and the notifications.
    void notifyRx(connector::PacketPtr packet) override;
    // Emitted on the thread that hands the packet up; its listeners must not block.
    DirectedPacketSignal& getImmediateRxSignal();

    // Hand a packet from the layer layerId to the layer below it (or the port), or to the layer
    // above it (or the stack's users). StackException for an unknown layer id.
    void sendDown(int layerId, const connector::PacketPtr& packet);
    void sendUp(int layerId, const connector::PacketPtr& packet);

    // The bytes the layers add to an application PDU sent to the address; 0 in this system.
    int getOverhead(unsigned short address, int mode) const;

protected:
    void txImpl(connector::PacketPtr packet) override;

private:
    using LayerPtr = std::shared_ptr<AbstractLayer>;

    // The neighbour of layerId one step towards the port (step -1) or the users (step +1), or an
    // empty pointer when the packet leaves the stack there. StackException for an unknown id.
    LayerPtr neighbour(int layerId, int step) const;
    // The layer at the bottom or the top, empty when the stack has none.
    LayerPtr bottomLayer() const;
    LayerPtr topLayer() const;

    connector::Connector* _lower;
    DirectedPacketSignal _immediateRxSignal;
    mutable std::mutex _layersLock;
    std::map<int, LayerPtr> _layers;
    std::vector<int> _order;
};

}  // namespace vormek::stack
