/*
 * Wraps the concrete socket's openImpl, closeImpl, writeImpl and readImpl with locking and
 * logging. Sending, reading and the address state each have their own mutex. Open, stop and
 * version changes take all three, so none of them overlaps a send or a read. A sent frame is
 * reported to the owner before it is written; a received one goes to the owner and then to the
 * layer above.
 */
#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"

#include "access/core/AccessPacket.h"
#include "access/ip/details/TelegramRedaction.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

namespace vormek::access {

KnxNetIpSocketLayer::KnxNetIpSocketLayer(KnxNetIpConnector& owner, const std::string& localHost,
                                         const std::string& serverHost, unsigned short serverPort)
    : KnxNetIpLayer(owner)
    , _localHost(localHost)
    , _serverHost(serverHost)
    , _serverPort(serverPort)
    , _logger(Poco::Logger::get("vormek.access.KnxNetIpSocketLayer"))
{
}

void KnxNetIpSocketLayer::setSupportedVersions(const std::vector<unsigned char>& versions)
{
    // scoped_lock takes all three mutexes with deadlock avoidance; open and stop lock them one by
    // one in the same order.
    std::scoped_lock lock(_sendLock, _receiveLock, _addressLock);
    _supportedVersions = versions;
}

void KnxNetIpSocketLayer::open()
{
    std::lock_guard sendLock(_sendLock);
    std::lock_guard receiveLock(_receiveLock);
    std::lock_guard addressLock(_addressLock);
    openImpl();
    // _ended is cleared only once openImpl has returned, so a failed open leaves it as it was.
    _ended.store(false);
}

void KnxNetIpSocketLayer::stop()
{
    std::lock_guard sendLock(_sendLock);
    std::lock_guard receiveLock(_receiveLock);
    std::lock_guard addressLock(_addressLock);
    closeImpl();
}

void KnxNetIpSocketLayer::onTerminated()
{
    // Termination closes the socket just as stop does.
    stop();
}

void KnxNetIpSocketLayer::send(const std::vector<unsigned char>& bytes)
{
    std::lock_guard lock(_sendLock);
    try {
        // An empty frame is refused before it is reported or written; the catch below logs it like
        // any write failure and rethrows it to the caller.
        if (bytes.empty())
            throw Poco::RangeException("An empty KNXnet/IP frame cannot be sent");
        // The packet is reported before writeImpl runs, so a frame whose write throws has already
        // gone to the owner's notifyTx.
        notifyTx(std::make_shared<KnxNetIpPacket>(bytes));
        if (_logger.debug())
            _logger.debug(fmt::format("KNXNet/IP tx: {}", redactedKnxNetIpHex(bytes)));
        writeImpl(bytes);
    } catch (const Poco::Exception& e) {
        if (_logger.error())
            _logger.error(fmt::format("Error in send: {}", e.displayText()));
        throw;
    }
}

void KnxNetIpSocketLayer::onReceive(const connector::PacketPtr& packet)
{
    // The owner sees every received packet, even when no upper layer is linked to take it.
    notifyRx(packet);
    passUp(packet);
}

bool KnxNetIpSocketLayer::receive(std::vector<connector::PacketPtr>& packets)
{
    // Only one read runs at a time; readImpl's result is returned unchanged.
    std::lock_guard lock(_receiveLock);
    return readImpl(packets);
}

void KnxNetIpSocketLayer::logReceived(const unsigned char* data, std::size_t length) const
{
    if (_logger.debug())
        _logger.debug(fmt::format("KNXNet/IP rx: {}", redactedKnxNetIpHex(std::vector<unsigned char>(data, data + length))));
}

void KnxNetIpSocketLayer::logTooLong(std::size_t longest) const
{
    if (_logger.warning())
        _logger.warning(
            fmt::format("Dropped a KNXnet/IP datagram of the server longer than {} bytes", longest));
}

}  // namespace vormek::access
