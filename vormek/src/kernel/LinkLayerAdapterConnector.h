// LinkLayerAdapterConnector: a connector that mirrors a link-layer connector (a KNX port) for the
// users of a protocol stack. What the source sends is published as sent; what it receives is
// published as received (reaching the adapter's scoped receive queues) when acceptReceivedPacket
// takes it for this port; its events are passed on, except 9 (a KNX packet was received). Sending
// through the adapter sends through the source. The service port uses it on RF ports that have no
// kernel manager.
//
// Threads: the source's reports arrive on its notification thread; the destructor waits for a
// report being passed on, and reports after it are dropped.
#pragma once

#include "connector/QueueConnector.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <mutex>

namespace vormek::kernel {

class LinkLayerAdapterConnector : public connector::QueueConnector
{
public:
    // The source is not owned and must outlive the adapter; it may be null.
    explicit LinkLayerAdapterConnector(connector::Connector* source);
    ~LinkLayerAdapterConnector() override;

    // The source's description, empty without source.
    std::string getDescription() const override;

protected:
    // KernelException "Source adapter not set" (0x3000) without source.
    void txImpl(connector::PacketPtr packet) override;

private:
    void onSourcePacket(const connector::PacketPtr& packet, int direction);
    void onSourceEvent(unsigned long code);

    // The adapter as the source's listeners reach it: cleared, under the lock, when the adapter goes.
    struct Relay
    {
        std::mutex lock;
        LinkLayerAdapterConnector* adapter = nullptr;
    };

    connector::Connector* _source;
    const std::shared_ptr<Relay> _relay = std::make_shared<Relay>();
    boost::signals2::scoped_connection _packetConnection;
    boost::signals2::scoped_connection _eventConnection;
};

}  // namespace vormek::kernel
