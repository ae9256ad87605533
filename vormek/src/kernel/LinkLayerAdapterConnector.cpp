#include "kernel/LinkLayerAdapterConnector.h"

#include "access/core/AccessPacket.h"
#include "kernel/KernelException.h"
#include "kernel/ReceivedPacketFilter.h"

namespace vormek::kernel {

namespace {

// The source's event "a KNX packet was received and passed on".
constexpr unsigned long PacketReceivedEvent = 9;

}  // namespace

LinkLayerAdapterConnector::LinkLayerAdapterConnector(connector::Connector* source)
    : _source(source)
{
    // Never opened: its listeners are served from the start, like a port stack's.
    setNotificationsEnabled(true);
    if (!_source)
        return;
    _relay->adapter = this;
    _packetConnection = _source->getPacketSignal().connect(
        [relay = _relay](connector::PacketPtr packet, int direction) {
            std::lock_guard<std::mutex> guard(relay->lock);
            if (relay->adapter)
                relay->adapter->onSourcePacket(packet, direction);
        });
    _eventConnection = _source->getEventSignal().connect([relay = _relay](unsigned long code) {
        std::lock_guard<std::mutex> guard(relay->lock);
        if (relay->adapter)
            relay->adapter->onSourceEvent(code);
    });
}

LinkLayerAdapterConnector::~LinkLayerAdapterConnector()
{
    {
        // A report under way finishes before the adapter's queues go.
        std::lock_guard<std::mutex> guard(_relay->lock);
        _relay->adapter = nullptr;
    }
    _packetConnection.disconnect();
    _eventConnection.disconnect();
}

std::string LinkLayerAdapterConnector::getDescription() const
{
    return _source ? _source->getDescription() : std::string();
}

void LinkLayerAdapterConnector::txImpl(connector::PacketPtr packet)
{
    if (!_source)
        throw KernelException("Source adapter not set", ProtocolError);
    _source->send(std::move(packet));
}

void LinkLayerAdapterConnector::onSourcePacket(const connector::PacketPtr& packet, int direction)
{
    if (direction == connector::Packet::Sent) {
        notifyTx(packet);
        return;
    }
    auto knxPacket = access::toKnxPacket(packet, false);
    if (!knxPacket)
        return;
    bool accepted = true;
    try {
        accepted = acceptReceivedPacket(knxPacket, _source);
    } catch (const Poco::Exception&) {
        // Settings the filter cannot read do not hide the telegram.
    }
    if (accepted)
        notifyRx(knxPacket);
}

void LinkLayerAdapterConnector::onSourceEvent(unsigned long code)
{
    if (code != PacketReceivedEvent)
        notifyEvent(code);
}

}  // namespace vormek::kernel
