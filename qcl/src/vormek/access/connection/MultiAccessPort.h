// MultiAccessPort: a set of selected ports, picked by port id from the port manager, whose packets
// it funnels into one consumer: a packet callback when one is installed, else the packetIndication
// signal. Each packet carries the id of the port it came from under "port.id" (the port holder
// writes it before any subscriber sees the packet), which the bus monitor's Interface filters
// match, and the port's description as its connector description (the Interface column). Each capture-port selection owns one; the bus monitor installs its callback here and the
// device procedures ask it (through the selection) for the open port to use.
//
// Threads: selection, openPort and setPacketCallback belong to the GUI thread; deliveries run on
// the ports' notification threads, one packet at a time across all selected ports (one mutex). The
// callback is called there; packetIndication is handed to the GUI thread (core/ObjectThreadCall.h)
// when something is connected to it. The subscriptions reach the multi-port through a shared
// delivery gate, so destroying it waits for a delivery in progress and no delivery enters it
// afterwards.
#pragma once

#include "vormek/access/connection/PortMetaTypes.h"

#include <QObject>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace qcl {

class MultiAccessPort : public QObject
{
    Q_OBJECT

public:
    using PacketCallback = std::function<void(std::shared_ptr<vormek::connector::Packet>, int)>;

    explicit MultiAccessPort(QObject* parent = nullptr);
    // Disconnects every subscription and waits for a delivery in progress.
    ~MultiAccessPort() override;

    // An empty function removes the callback, so that packetIndication is emitted again.
    void setPacketCallback(PacketCallback callback);
    // The selected open port with the lowest id; none: Poco::Exception "Unable to find an open
    // access port" when asked to throw, else an empty pointer.
    ConnectorPtr openPort(bool throwIfNone);
    bool hasOpenPort();

signals:
    void packetIndication(PacketPtr packet, int direction);
    void error(QString error);

public slots:
    void addAccessPort(int portId);
    void removeAccessPort(int portId);
    void clearAccessPorts();

protected:
    // One packet of a selected port; runs on its notification thread with the delivery lock held.
    virtual void onPacket(PacketPtr packet, int direction);

private:
    // Shared with the subscriptions: the lock deliveries run under and the multi-port while it lives.
    struct Gate
    {
        std::mutex mutex;
        MultiAccessPort* owner = nullptr;
    };

    void disconnect(int portId);

    std::map<int, ConnectorPtr> _ports;
    std::map<int, boost::signals2::connection> _subscriptions;
    PacketCallback _packetCallback;
    std::shared_ptr<Gate> _gate;
};

}  // namespace qcl
