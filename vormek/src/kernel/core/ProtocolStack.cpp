#include "kernel/core/ProtocolStack.h"

#include "access/core/AccessPacket.h"
#include "kernel/KernelException.h"

#include <Poco/Bugcheck.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

namespace vormek::kernel {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.kernel.ProtocolStack");
    return instance;
}

// How long the worker waits on an empty queue per call.
constexpr int EventPollMs = 100;

void finishUnprocessed(const ProtocolPacket::Ptr& packet)
{
    packet->setError(ProtocolError, "Protocol stack stopped", "Protocol Stack");
    packet->signalDone();
}

}  // namespace

ProtocolStack::ProtocolStack()
    : _eventWorker([this](connector::ActiveFunction&) { eventWorker(); }, 0, "Protocol Stack Event Queue", false)
{
}

ProtocolStack::~ProtocolStack()
{
    stop();
}

std::string ProtocolStack::getDescription() const
{
    return "ProtocolStack";
}

void ProtocolStack::addLayer(const ProtocolLayer::Ptr& layer)
{
    poco_assert_msg(layer, "protocolLayer");
    layer->setProtocolStack(this);
    if (!_layers.empty()) {
        _layers.back()->setUp(layer);
        layer->setDown(_layers.back());
    }
    _layers.push_back(layer);
}

void ProtocolStack::start()
{
    setNotificationsEnabled(true);
    if (_layers.empty()) {
        logger().error("There are no layers defined. Unable to start the protocol stack");
        throw NoLayersDefinedException();
    }
    _eventWorker.start();
    for (const auto& layer : _layers)
        layer->start();
}

void ProtocolStack::stop()
{
    // A worker idling for the next event ends its wait at once: the transport connections'
    // T_Disconnects below go out without its idle time first.
    _eventWorker.stop([this] { _eventQueue.wake(); });
    {
        std::lock_guard<std::mutex> guard(_lifecycleLock);
        _stopped = true;
    }
    while (auto entry = _eventQueue.pop(0)) {
        if (auto packet = toProtocolPacket(entry->getPacket(), false))
            finishUnprocessed(packet);
    }
    wakeWaiters();
    for (const auto& layer : _layers) {
        layer->stop();
        layer->setUp(nullptr);
        layer->setDown(nullptr);
    }
    _layers.clear();
    clearConnections();
    disableNotifications();
}

void ProtocolStack::wakeWaiters()
{
    wakeScopedQueues();
}

void ProtocolStack::txImpl(connector::PacketPtr packet)
{
    auto knxPacket = access::toKnxPacket(packet, false);
    if (!knxPacket) {
        logger().warning("Dropping packet, state machine only accepts KnxPacket");
        throw PacketException();
    }
    auto protocolPacket = std::make_shared<ProtocolPacket>(0, 0, ProtocolPacket::Down);
    protocolPacket->setKnxPacket(std::move(knxPacket));
    postEvent(protocolPacket);
    const int code = protocolPacket->waitDone();
    if (code != 0 && code != Ignored)
        throwKernelError(code, protocolPacket->getErrorText(), protocolPacket->getErrorLayer());
}

void ProtocolStack::postEvent(const ProtocolPacket::Ptr& packet)
{
    std::unique_lock<std::mutex> guard(_lifecycleLock);
    if (_stopped) {
        guard.unlock();
        finishUnprocessed(packet);
        return;
    }
    _eventQueue.push(std::make_shared<connector::PacketNotification>(packet, packet->getDirection()));
}

void ProtocolStack::eventWorker()
{
    try {
        auto entry = _eventQueue.pop(EventPollMs);
        if (!entry)
            return;
        if (auto packet = toProtocolPacket(entry->getPacket(), false)) {
            try {
                dispatch(packet);
            } catch (const std::exception& e) {
                // Whatever went wrong, the sender must not be left waiting.
                packet->setError(ProtocolError, e.what(), "Protocol Stack");
                logger().error(fmt::format("eventQueue (thread) failed: {}", e.what()));
            }
            packet->signalDone();
        }
    } catch (const Poco::Exception& e) {
        logger().error(fmt::format("eventQueue (thread) failed: {}", e.displayText()));
    }
}

void ProtocolStack::dispatch(const ProtocolPacket::Ptr& packet)
{
    try {
        if (_layers.empty())
            return;
        const bool down = packet->getDirection() == ProtocolPacket::Down;
        if (down)
            _layers.back()->walkDown(packet);
        else
            _layers.front()->walkUp(packet);
        if (!packet->hasNoError() || packet->isInternal())
            return;
        if (down)
            notifyTx(packet->getKnxPacket());
        else
            notifyRx(packet->getKnxPacket());
    } catch (const Poco::Exception& e) {
        logger().error(e.displayText());
    }
}

bool ProtocolStack::isStopped() const
{
    std::lock_guard<std::mutex> guard(_lifecycleLock);
    return _stopped;
}

void ProtocolStack::addConnection(unsigned short address)
{
    std::lock_guard<std::mutex> guard(_connectionLock);
    _connections.insert(address);
}

bool ProtocolStack::hasConnection(unsigned short address) const
{
    std::lock_guard<std::mutex> guard(_connectionLock);
    return _connections.count(address) != 0;
}

void ProtocolStack::removeConnection(unsigned short address)
{
    std::lock_guard<std::mutex> guard(_connectionLock);
    _connections.erase(address);
}

void ProtocolStack::clearConnections()
{
    std::lock_guard<std::mutex> guard(_connectionLock);
    _connections.clear();
}

}  // namespace vormek::kernel
