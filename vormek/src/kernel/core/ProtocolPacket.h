// ProtocolPacket: one telegram (or one internal event) on its way through the kernel's protocol
// stack (ProtocolStack.h), with its direction, the error a layer set on it, and the completion
// event on which a waiter learns that the stack has finished it.
//
// A telegram packet carries the KnxPacket being sent or received; an internal packet (a timer
// event of the transport layer) carries a one-byte KnxPacket holding the event number and is never
// published. The context is free for the layers: the transport layer keeps the remote address of
// the packet's connection in it (0 = not set).
#pragma once

#include "access/core/AccessPacket.h"
#include "access/core/ConfirmWaits.h"
#include "connector/Packet.h"

#include <Poco/Event.h>
#include <Poco/Exception.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vormek::kernel {

class ProtocolLayer;

class ProtocolPacket : public connector::Packet
{
public:
    using Ptr = std::shared_ptr<ProtocolPacket>;

    static constexpr int Up = 0;
    static constexpr int Down = 1;

    ProtocolPacket(int internal, std::uintptr_t context, int direction);

    void setKnxPacket(access::KnxPacket::Ptr packet);
    // Assertion failure when there is none.
    const access::KnxPacket::Ptr& getKnxPacket() const;

    std::uintptr_t getContext() const { return _context; }
    void setContext(std::uintptr_t context) { _context = context; }
    int getDirection() const { return _direction; }
    void setDirection(int direction) { _direction = direction; }
    bool isInternal() const { return _internal != 0; }
    // A telegram a layer sent inside a walk whose sends wait (ProtocolStack::deferSend): once the
    // stack takes it from its event queue it goes from the bottom layer to the port, unpublished.
    bool isDeferred() const { return _deferred; }
    void setDeferred() { _deferred = true; }
    // The watch of the sender whose own telegram this is, while its send walks it on the sender's
    // thread (ProtocolStack::txImpl); the bottom layer puts it in force for the port's send. None
    // for every other packet.
    const access::ConfirmWaits::SenderWatch* getSenderWatch() const { return _senderWatch; }
    void setSenderWatch(const access::ConfirmWaits::SenderWatch* watch) { _senderWatch = watch; }

    void setError(int code, const ProtocolLayer& layer);
    void setError(int code, const std::string& text, const ProtocolLayer& layer);
    // For errors raised outside any layer (the stack itself).
    void setError(int code, const std::string& text, const std::string& layerName);
    // A layer failed the packet with the exception (the port's, below the link layer): its display
    // text is the error text, and the exception is kept as the error's cause.
    void setError(int code, const Poco::Exception& cause, const ProtocolLayer& layer);
    bool hasNoError() const { return _errorCode == 0; }
    int getErrorCode() const { return _errorCode; }
    const std::string& getErrorText() const { return _errorText; }
    const std::string& getErrorLayer() const { return _errorLayer; }
    // The exception the error came from, when a layer failed the packet with one; else nullptr.
    const Poco::Exception* getErrorCause() const { return _errorCause.get(); }

    // Poco::SystemException "cannot signal event" when the event cannot be set.
    void signalDone();
    // Waits without limit for signalDone; returns the error code.
    int waitDone();
    // Waits up to the time for signalDone; true when it came.
    bool tryWaitDone(long milliseconds);

private:
    access::KnxPacket::Ptr _knxPacket;
    int _internal;
    std::uintptr_t _context;
    int _direction;
    bool _deferred = false;
    const access::ConfirmWaits::SenderWatch* _senderWatch = nullptr;
    int _errorCode = 0;
    std::string _errorText;
    std::string _errorLayer;
    std::shared_ptr<const Poco::Exception> _errorCause;
    Poco::Event _done{Poco::Event::EVENT_AUTORESET};
};

// The packet as a ProtocolPacket, or empty; with throwOnFailure Poco::Exception
// "Packet conversion failed" (code 0) instead.
ProtocolPacket::Ptr toProtocolPacket(const connector::PacketPtr& packet, bool throwOnFailure);

}  // namespace vormek::kernel
