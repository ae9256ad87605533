// LinkLayer: the bottom layer of the kernel's protocol stack ("Link Layer"), the one that touches
// the KNX port.
//
// Going down it hands the telegram of each outgoing protocol packet to the port's stack, or, inside
// a walk on the port's delivering thread, to the protocol stack to send after it; the port's wait
// for the confirmation is watched by the watch of the packet's own sender, if any (ConfirmWaits),
// whatever thread walks it. Going up
// it listens on the immediate receive signal of the port's stack (on the thread that delivers the
// port's packets, which it never blocks), drops received repetitions of KNX RF telegrams, asks
// acceptReceivedPacket whether the telegram is meant for this port, and passes what remains up
// the protocol stack (ProtocolStack::passUp: walked at once when that cannot block the port's
// thread, else queued for the stack's worker).
//
// The repetition filter lets the first copy of an RF L_Data.ind through and drops later copies
// with the same serial number or domain address, source address, LFN and bytes for 500 ms; it
// remembers the 7 most recent RF telegrams.
#pragma once

#include "access/core/KnxPort.h"
#include "kernel/core/ProtocolLayer.h"

#include <Poco/ExpireLRUCache.h>
#include <boost/signals2/connection.hpp>

#include <atomic>
#include <mutex>
#include <tuple>
#include <vector>

namespace vormek::kernel {

class LinkLayer : public ProtocolLayer
{
public:
    static constexpr long RepetitionWindowMs = 500;
    static constexpr long RepetitionCacheSize = 7;

    // Poco::NullPointerException for an empty port.
    explicit LinkLayer(access::KnxPort::Ptr port);
    ~LinkLayer() override;

    // Connects to the immediate receive signal of the port's stack.
    void start() override;
    // Disconnects and returns once a receive already running has finished.
    void stop() override;
    // Sends the telegram of a packet that is not internal through the port's stack (deferred while
    // the stack defers sends).
    void handleTx(const ProtocolPacket::Ptr& packet) override;
    // Nothing: received telegrams are posted, not walked up from here.
    void handleRx(const ProtocolPacket::Ptr& packet) override;

    // One packet received by the port's stack.
    void onPortPacket(const connector::PacketPtr& packet);

private:
    using RepetitionKey = std::tuple<std::vector<unsigned char>, unsigned short, unsigned char>;

    // Whether the telegram goes up; never throws.
    bool acceptTelegram(const access::KnxPacket::Ptr& packet);
    // True when the RF telegram repeats one seen within the window (the first copy is remembered).
    bool isRepetition(const access::KnxPacket::Ptr& packet);

    access::KnxPort::Ptr _port;
    Poco::ExpireLRUCache<RepetitionKey, connector::PacketPtr> _repetitions;
    std::atomic<bool> _stopped{false};
    std::mutex _receiveLock;
    boost::signals2::scoped_connection _portConnection;
};

}  // namespace vormek::kernel
