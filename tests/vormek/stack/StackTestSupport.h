// The stand-ins of the stack tests: a port below the stack that records what it is sent (and
// can fail), and layers that mark the packets passing through them.
#pragma once

#include "connector/QueueConnector.h"
#include "stack/core/AbstractLayer.h"
#include "stack/core/AbstractStack.h"

#include <Poco/Exception.h>

#include <mutex>
#include <string>
#include <vector>

namespace talvo::test {

class RecordingPort : public vormek::connector::QueueConnector
{
public:
    std::vector<vormek::connector::PacketPtr> sent() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _sent;
    }
    void failWith(const std::string& text) { _failure = text; }

protected:
    void txImpl(vormek::connector::PacketPtr packet) override
    {
        if (!_failure.empty())
            throw Poco::IOException(_failure);
        std::lock_guard<std::mutex> guard(_mutex);
        _sent.push_back(std::move(packet));
    }

private:
    mutable std::mutex _mutex;
    std::vector<vormek::connector::PacketPtr> _sent;
    std::string _failure;
};

// Appends its mark to a packet's bytes on the way down and up, so a test sees the path taken.
class MarkingLayer : public vormek::stack::AbstractLayer
{
public:
    MarkingLayer(int id, vormek::stack::AbstractStack* stack, unsigned char mark)
        : AbstractLayer(id, stack)
        , _mark(mark)
    {
    }
    void send(const vormek::connector::PacketPtr& packet) override
    {
        packet->getBuffer().push_back(_mark);
        AbstractLayer::send(packet);
    }
    void receive(const vormek::connector::PacketPtr& packet) override
    {
        packet->getBuffer().push_back(_mark);
        AbstractLayer::receive(packet);
    }

private:
    unsigned char _mark;
};

// Fails everything that passes through it.
class FailingLayer : public vormek::stack::AbstractLayer
{
public:
    using AbstractLayer::AbstractLayer;
    void receive(const vormek::connector::PacketPtr&) override { throw Poco::DataFormatException("bad telegram"); }
};

}  // namespace talvo::test
