/*
 * Carries KNX telegrams between the port and the layers above. Going down, handleTx gives each
 * non-internal packet's telegram to the port's stack, or defers it to the protocol stack while
 * that stack defers sends. Going up, start connects onPortPacket to the port stack's immediate
 * receive signal. Each packet is converted, filtered for RF repetitions and acceptance, wrapped
 * and passed up. _stopped and _receiveLock together let stop wait for a receive already running,
 * and keep any later one from reaching the stack.
 */
#include "kernel/ll/LinkLayer.h"

#include "kernel/ReceivedPacketFilter.h"
#include "kernel/core/ProtocolStack.h"
#include "knx/Telegrams.h"
#include "utility/LoggerFormatter.h"

#include <Poco/Bugcheck.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::kernel {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.kernel.LinkLayer");
    return instance;
}

constexpr unsigned char LDataInd = 0x29;
constexpr std::size_t RfAdditionalInfoSize = 8;

}  // namespace

LinkLayer::LinkLayer(access::KnxPort::Ptr port)
    : ProtocolLayer("Link Layer")
    , _port(std::move(port))
    , _repetitions(RepetitionCacheSize, RepetitionWindowMs)
{
    poco_check_ptr(_port);
}

LinkLayer::~LinkLayer()
{
    stop();
}

void LinkLayer::start()
{
    // Cleared before connecting, so the first packet delivered after start is not dropped as if
    // stopped.
    _stopped.exchange(false);
    _portConnection = _port->getStack()->getImmediateRxSignal().connect(
        [this](connector::PacketPtr packet) { onPortPacket(packet); });
}

void LinkLayer::stop()
{
    _stopped.exchange(true);
    _portConnection.disconnect();
    // Taking and releasing the lock waits for an onPortPacket that already holds it. Any later
    // call finds _stopped set and returns.
    std::lock_guard<std::mutex> wait(_receiveLock);
}

void LinkLayer::handleTx(const ProtocolPacket::Ptr& packet)
{
    if (packet->isInternal())
        return;
    if (getProtocolStack().isDeferringSends()) {
        getProtocolStack().deferSend(packet);
        return;
    }
    // Only a sender's own telegram is watched for its giving up while the port waits for the
    // confirmation (ProtocolPacket::getSenderWatch).
    const access::ConfirmWaits::WatchScope watch(packet->getSenderWatch());
    _port->getStack()->send(packet->getKnxPacket());
}

void LinkLayer::handleRx(const ProtocolPacket::Ptr&)
{
}

void LinkLayer::onPortPacket(const connector::PacketPtr& packet)
{
    std::lock_guard<std::mutex> guard(_receiveLock);
    // Checked under the lock, so once stop has returned nothing more is passed up.
    if (_stopped)
        return;
    try {
        auto knxPacket = access::toKnxPacket(packet, false);
        if (!knxPacket || !acceptTelegram(knxPacket))
            return;
        auto protocolPacket = std::make_shared<ProtocolPacket>(0, 0, ProtocolPacket::Up);
        protocolPacket->setKnxPacket(knxPacket);
        getProtocolStack().passUp(protocolPacket);
    } catch (...) {
        // A packet that cannot be posted (no stack) is dropped.
    }
}

bool LinkLayer::acceptTelegram(const access::KnxPacket::Ptr& packet)
{
    try {
        if (isRepetition(packet))
            return false;
        return acceptReceivedPacket(packet, _port.get());
    } catch (...) {
        // A failing filter lets the telegram through rather than losing it.
        return true;
    }
}

bool LinkLayer::isRepetition(const access::KnxPacket::Ptr& packet)
{
    knx::cemi::L_Data telegram;
    try {
        telegram.decode(packet->getBuffer());
    } catch (const Poco::Exception&) {
        return false;
    }
    if (!telegram.isValid() || telegram.getMessageCode() != LDataInd)
        return false;

    const auto& info = telegram.getAdditionalInfo();
    // Additional info shorter than the RF block means a non-RF telegram, which is never treated as
    // a repetition.
    if (info.size() < RfAdditionalInfoSize)
        return false;
    knx::cemi::RfAdditionalInfo rf;
    try {
        rf.decode(info);
    } catch (const Poco::Exception&) {
        return false;
    }
    if (!rf.isValid())
        return false;

    RepetitionKey key{rf.getDomainAddress(), telegram.getSourceAddress(), rf.getLfn()};
    auto cached = _repetitions.get(key);
    if (cached.isNull()) {
        _repetitions.add(key, packet);
        return false;
    }
    // Same key but different bytes passes, and the cache keeps the first copy. A copy with equal
    // bytes arriving within the window is dropped; once the entry has expired, the next copy is
    // added anew and passes.
    if ((*cached)->getBuffer() != packet->getBuffer())
        return false;
    if (logger().information())
        logger().information(fmt::format("Drop rcvd repetition of telegram (sn/doa: {}, src:{}, lfn:{})",
                                         utility::valueToString(std::get<0>(key), true, true),
                                         std::get<1>(key), static_cast<unsigned int>(std::get<2>(key))));
    return true;
}

}  // namespace vormek::kernel
