/*
 * Implements the packet's accessors, its error recording and its completion wait. Every setError
 * overload ends in the string form, which overwrites the code, text and layer name. Only the
 * exception overload also keeps a cause. signalDone and waitDone pair on an auto-reset event.
 */
#include "kernel/core/ProtocolPacket.h"

#include "kernel/core/ProtocolLayer.h"

#include <Poco/Bugcheck.h>

namespace vormek::kernel {

ProtocolPacket::ProtocolPacket(int internal, std::uintptr_t context, int direction)
    : _internal(internal)
    , _context(context)
    , _direction(direction)
{
}

void ProtocolPacket::setKnxPacket(access::KnxPacket::Ptr packet)
{
    _knxPacket = std::move(packet);
}

const access::KnxPacket::Ptr& ProtocolPacket::getKnxPacket() const
{
    poco_assert_msg(_knxPacket, "knxPacket_");
    return _knxPacket;
}

void ProtocolPacket::setError(int code, const ProtocolLayer& layer)
{
    setError(code, std::string(), layer.getName());
}

void ProtocolPacket::setError(int code, const std::string& text, const ProtocolLayer& layer)
{
    setError(code, text, layer.getName());
}

void ProtocolPacket::setError(int code, const std::string& text, const std::string& layerName)
{
    // The fields are overwritten rather than accumulated, so the last setter's code, text and
    // layer are the ones reported.
    _errorCode = code;
    _errorText = text;
    _errorLayer = layerName;
}

void ProtocolPacket::setError(int code, const Poco::Exception& cause, const ProtocolLayer& layer)
{
    setError(code, cause.displayText(), layer.getName());
    // clone gives an owned copy of the possibly derived exception, so the cause outlives the catch
    // block that passed it.
    _errorCause.reset(cause.clone());
}

void ProtocolPacket::signalDone()
{
    _done.set();
}

int ProtocolPacket::waitDone()
{
    // The event resets itself, so one signalDone releases a single wait. The code returned is the
    // one set before the signal.
    _done.wait();
    return _errorCode;
}

bool ProtocolPacket::tryWaitDone(long milliseconds)
{
    return _done.tryWait(milliseconds);
}

ProtocolPacket::Ptr toProtocolPacket(const connector::PacketPtr& packet, bool throwOnFailure)
{
    // The result is empty for a null packet or a packet of another type.
    auto converted = std::dynamic_pointer_cast<ProtocolPacket>(packet);
    if (!converted && throwOnFailure)
        connector::throwException("Packet conversion failed");
    return converted;
}

}  // namespace vormek::kernel
