/*
 * Routes packets through an ordered list of layers kept under one lock: _layers maps each id to
 * its shared layer, and _order holds the ids with the bottom layer first. A packet from the port
 * enters the bottom layer through receive, and a packet from the users enters the top layer
 * through txImpl. Each layer passes the packet on with sendDown or sendUp, which find the
 * neighbour by its position in _order. With no layers, packets go straight to the lower connector
 * or to the users. Every lookup copies out a shared pointer and releases the lock before the layer
 * is called, so layers always run unlocked.
 */
#include "stack/core/AbstractStack.h"

#include "stack/core/StackException.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>

namespace vormek::stack {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("vormek.stack.AbstractStack");
    return instance;
}

[[noreturn]] void throwNoLayer()
{
    throw StackException("No layer with the id exist");
}

}  // namespace

AbstractStack::AbstractStack(connector::Connector* lower)
    : _lower(lower)
{
    // What comes up from the port was stamped by the port, which may still be handing it to its
    // own listeners.
    keepPacketTimestamps();
    // Its users wait on scoped queues or take the immediate signal: a notification thread would
    // only be woken for every telegram to emit to nobody.
    setNotificationHandler(std::make_unique<connector::ConnectorNotificationHandler>(*this));
    setNotificationsEnabled(true);
}

void AbstractStack::addLayer(std::unique_ptr<AbstractLayer> layer)
{
    std::lock_guard<std::mutex> guard(_layersLock);
    const int id = layer->getId();
    // Each id appears once, so _order and the keys of _layers always hold the same ids;
    // bottomLayer and topLayer rely on that when they call at().
    if (_layers.count(id) != 0)
        throw StackException("A layer with the same id already exist");
    _layers.emplace(id, LayerPtr(std::move(layer)));
    // Appended at the end: the first layer added becomes the bottom one and the last the top one.
    _order.push_back(id);
}

std::shared_ptr<AbstractLayer> AbstractStack::getLayer(int id) const
{
    std::lock_guard<std::mutex> guard(_layersLock);
    auto found = _layers.find(id);
    if (found == _layers.end())
        throwNoLayer();
    return found->second;
}

void AbstractStack::setLayer(int id, std::unique_ptr<AbstractLayer> layer)
{
    // Declared before the guard so that it is destroyed after the guard: the old layer is released
    // outside the lock, and it lives on only while other threads still hold copies.
    LayerPtr previous;
    std::lock_guard<std::mutex> guard(_layersLock);
    auto found = _layers.find(id);
    // An unknown id is ignored, and the unused new layer is destroyed on return.
    if (found == _layers.end())
        return;
    // The replaced layer lives on while a packet of another thread is still inside it.
    previous = std::exchange(found->second, LayerPtr(std::move(layer)));
}

void AbstractStack::receive(const connector::PacketPtr& packet)
{
    try {
        // bottomLayer returns a copy, so the layer stays alive for the whole call even if setLayer
        // replaces it meanwhile.
        if (LayerPtr bottom = bottomLayer())
            bottom->receive(packet);
        else
            notifyRx(packet);
    } catch (const Poco::Exception& e) {
        // Only Poco exceptions are caught here; any other exception leaves receive to its caller.
        if (logger().warning())
            logger().warning(fmt::format("Error on receive: {}", e.displayText()));
    }
}

void AbstractStack::notifyRx(connector::PacketPtr packet)
{
    // Immediate listeners see the packet before it is moved on to the queues and notifications.
    _immediateRxSignal(packet);
    QueueConnector::notifyRx(std::move(packet));
}

AbstractStack::DirectedPacketSignal& AbstractStack::getImmediateRxSignal()
{
    return _immediateRxSignal;
}

void AbstractStack::txImpl(connector::PacketPtr packet)
{
    try {
        if (LayerPtr top = topLayer())
            top->send(packet);
        else
            _lower->send(packet);
    } catch (const Poco::Exception& e) {
        // The sender gets the exception and reports it: the log only notes it.
        if (logger().debug())
            logger().debug(fmt::format("Error on send: {}", e.displayText()));
        throw;
    }
}

void AbstractStack::sendDown(int layerId, const connector::PacketPtr& packet)
{
    // For the bottom layer the neighbour at step -1 is empty, so the packet goes to the port; with
    // order [1], sendDown(1, p) ends in _lower->send(p).
    if (LayerPtr lower = neighbour(layerId, -1))
        lower->send(packet);
    else
        _lower->send(packet);
}

void AbstractStack::sendUp(int layerId, const connector::PacketPtr& packet)
{
    if (LayerPtr upper = neighbour(layerId, +1))
        upper->receive(packet);
    else
        notifyRx(packet);
}

int AbstractStack::getOverhead(unsigned short, int) const
{
    return 0;
}

AbstractStack::LayerPtr AbstractStack::neighbour(int layerId, int step) const
{
    std::lock_guard<std::mutex> guard(_layersLock);
    // An unknown id throws StackException rather than giving an empty result.
    if (_layers.count(layerId) == 0)
        throwNoLayer();
    auto position = std::find(_order.begin(), _order.end(), layerId);
    if (position == _order.end())
        return {};
    // With order [1, 2], neighbour(2, -1) gives layer 1, while neighbour(2, +1) reaches index 2,
    // past the end, and returns empty.
    const auto index = static_cast<long>(position - _order.begin()) + step;
    if (index < 0 || index >= static_cast<long>(_order.size()))
        return {};
    const int neighbourId = _order[static_cast<std::size_t>(index)];
    if (neighbourId == 0)
        return {};
    auto found = _layers.find(neighbourId);
    return found == _layers.end() ? LayerPtr() : found->second;
}

AbstractStack::LayerPtr AbstractStack::bottomLayer() const
{
    std::lock_guard<std::mutex> guard(_layersLock);
    // With no layers this is empty, and the callers then bypass the layer chain.
    return _order.empty() ? LayerPtr() : _layers.at(_order.front());
}

AbstractStack::LayerPtr AbstractStack::topLayer() const
{
    std::lock_guard<std::mutex> guard(_layersLock);
    return _order.empty() ? LayerPtr() : _layers.at(_order.back());
}

}  // namespace vormek::stack
