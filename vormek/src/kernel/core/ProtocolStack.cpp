#include "kernel/core/ProtocolStack.h"

#include "access/core/AccessPacket.h"
#include "kernel/KernelException.h"

#include <Poco/Bugcheck.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <optional>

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

// Moves the sending thread's watch (ConfirmWaits) onto the sender's own packet while it lives: the
// thread has none in the meantime, and the packet none afterwards (the watch is the sender's, and
// the packet may outlive its send, stored for repetition).
class SenderWatchOfOwnTelegram
{
public:
    explicit SenderWatchOfOwnTelegram(ProtocolPacket& packet)
        : _packet(packet)
    {
        _packet.setSenderWatch(access::ConfirmWaits::SenderWatch::current());
        _unwatched.emplace(nullptr);
    }
    ~SenderWatchOfOwnTelegram() { _packet.setSenderWatch(nullptr); }
    SenderWatchOfOwnTelegram(const SenderWatchOfOwnTelegram&) = delete;
    SenderWatchOfOwnTelegram& operator=(const SenderWatchOfOwnTelegram&) = delete;

private:
    ProtocolPacket& _packet;
    std::optional<access::ConfirmWaits::WatchScope> _unwatched;
};

}  // namespace

// Holds the walk lock (taken at once, or only when free) and marks its thread as the walker.
class ProtocolStack::Walk
{
public:
    explicit Walk(ProtocolStack& stack)
        : _stack(stack)
        , _lock(stack._walkLock)
    {
        _stack._walker = std::this_thread::get_id();
    }
    Walk(ProtocolStack& stack, std::try_to_lock_t)
        : _stack(stack)
        , _lock(stack._walkLock, std::defer_lock)
    {
        // The walker's own thread (a port delivering on the sending thread) must not lock again.
        if (_stack._walker.load() != std::this_thread::get_id() && _lock.try_lock())
            _stack._walker = std::this_thread::get_id();
    }
    ~Walk() { unlock(); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    bool holds() const { return _lock.owns_lock(); }
    void unlock()
    {
        if (!_lock.owns_lock())
            return;
        _stack._walker = std::thread::id();
        _lock.unlock();
    }

private:
    ProtocolStack& _stack;
    std::unique_lock<std::mutex> _lock;
};

ProtocolStack::ProtocolStack()
    : _eventWorker([this](connector::ActiveFunction&) { eventWorker(); }, 0, "Protocol Stack Event Queue", false)
{
    // The telegrams it publishes were stamped by the port they went to or came from.
    keepPacketTimestamps();
    // Its callers wait on scoped queues, not on its signals: a notification thread would only be
    // woken for every telegram to emit to nobody.
    setNotificationHandler(std::make_unique<connector::ConnectorNotificationHandler>(*this));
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
    std::lock_guard<std::mutex> guard(_lifecycleLock);
    _started = true;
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
    wakeWaiters();
    {
        // A walk under way finishes; the senders after it find the stack stopped. The lock is let
        // go before the notifications end: a listener may be about to send.
        Walk walk(*this);
        while (auto entry = _eventQueue.pop(0)) {
            if (auto packet = toProtocolPacket(entry->getPacket(), false))
                finishUnprocessed(packet);
        }
        for (const auto& layer : _layers) {
            layer->stop();
            layer->setUp(nullptr);
            layer->setDown(nullptr);
        }
        _layers.clear();
    }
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
    Walk walk(*this);
    if (isRunning()) {
        {
            // The sender's watch covers its own telegram only: what else it walks here belongs to
            // other connections or to nobody waiting, and is not ended by this sender's giving up.
            const SenderWatchOfOwnTelegram watch(*protocolPacket);
            runQueued();
            run(protocolPacket);
            runQueued();
        }
        walk.unlock();
    } else {
        // Not started yet (the worker takes it once it runs) or stopped (finished at once).
        walk.unlock();
        postEvent(protocolPacket);
        protocolPacket->waitDone();
    }
    const int code = protocolPacket->getErrorCode();
    if (code != 0 && code != Ignored)
        throwKernelError(code, protocolPacket->getErrorText(), protocolPacket->getErrorLayer(),
                         protocolPacket->getErrorCause());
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

void ProtocolStack::passUp(const ProtocolPacket::Ptr& packet)
{
    {
        Walk walk(*this, std::try_to_lock);
        if (walk.holds() && isRunning() && _eventQueue.empty()) {
            _deferringSends = sendsOnReceive(*packet);
            run(packet);
            _deferringSends = false;
            return;
        }
    }
    postEvent(packet);
}

void ProtocolStack::deferSend(const ProtocolPacket::Ptr& packet)
{
    packet->setDeferred();
    postEvent(packet);
}

bool ProtocolStack::sendsOnReceive(const ProtocolPacket& packet) const
{
    return std::any_of(_layers.begin(), _layers.end(),
                       [&packet](const ProtocolLayer::Ptr& layer) { return layer->sendsOnReceive(packet); });
}

void ProtocolStack::eventWorker()
{
    try {
        // The events are taken under the walk lock only, so none overtakes another on its way to
        // the layers; a sender may have walked them meanwhile.
        if (!_eventQueue.waitForItem(EventPollMs))
            return;
        Walk walk(*this);
        runQueued();
    } catch (const Poco::Exception& e) {
        logger().error(fmt::format("eventQueue (thread) failed: {}", e.displayText()));
    }
}

void ProtocolStack::runQueued()
{
    // Only what is there now: a steady stream of received telegrams must not keep a sender here.
    for (int count = _eventQueue.size(); count > 0; --count) {
        auto entry = _eventQueue.pop(0);
        if (!entry)
            return;
        if (auto packet = toProtocolPacket(entry->getPacket(), false))
            run(packet);
    }
}

void ProtocolStack::run(const ProtocolPacket::Ptr& packet)
{
    if (packet->isDeferred()) {
        sendDeferred(packet);
        return;
    }
    try {
        dispatch(packet);
    } catch (const std::exception& e) {
        // Whatever went wrong, a waiter must not be left waiting.
        packet->setError(ProtocolError, e.what(), "Protocol Stack");
        logger().error(fmt::format("Walking a packet through the layers failed: {}", e.what()));
    }
    packet->signalDone();
}

void ProtocolStack::sendDeferred(const ProtocolPacket::Ptr& packet)
{
    // As inside the walk that deferred it: a refusal is the packet's error, and nobody waits.
    if (!_layers.empty())
        _layers.front()->walkDown(packet);
    packet->signalDone();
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

bool ProtocolStack::isRunning() const
{
    std::lock_guard<std::mutex> guard(_lifecycleLock);
    return _started && !_stopped;
}

void ProtocolStack::addConnection(unsigned short address)
{
    std::lock_guard<std::mutex> guard(_connectionLock);
    _connections[address] = ++_connectionsAdded;
}

bool ProtocolStack::hasConnection(unsigned short address) const
{
    std::lock_guard<std::mutex> guard(_connectionLock);
    return _connections.count(address) != 0;
}

unsigned long ProtocolStack::connectionNumber(unsigned short address) const
{
    std::lock_guard<std::mutex> guard(_connectionLock);
    const auto found = _connections.find(address);
    return found == _connections.end() ? 0 : found->second;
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
