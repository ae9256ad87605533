/*
 * Connects a SimulatedModule to a KNXnet/IP server through a RawTunnel. The constructor gives the
 * module the tunnel's individual address, starts a reader thread and installs the transmit and
 * detach callbacks. The reader polls the tunnel in ReadWaitMs slices and sends heartbeats. It
 * hands acknowledges to a waiting transmit, passes L_Data.ind telegrams to the module and stops on
 * a disconnect. transmit sends one request at a time and waits up to AckWait for the matching
 * acknowledge, counting it as failed otherwise. _ack and _failedTransmissions are shared under
 * _mutex; _stopping and _disconnected are atomics.
 */
#include "support/device/RawTunnelModule.h"

#include "support/device/SimulatedModule.h"

#include <chrono>

namespace talvo::test {

namespace {

constexpr unsigned char LDataReq = 0x11;
constexpr unsigned char LDataInd = 0x29;

// How long the reader waits for a datagram before it looks at its stop flag and the heartbeat.
constexpr int ReadWaitMs = 100;
// The server drops a tunnel that stays without a heartbeat for 120 s.
constexpr auto HeartbeatPeriod = std::chrono::seconds(60);
constexpr auto AckWait = std::chrono::seconds(1);

}  // namespace

RawTunnelModule::RawTunnelModule(SimulatedModule& module, const std::string& address, unsigned short port,
                                 const std::string& localInterface)
    : _tunnel(address, port, localInterface)
    , _module(module)
{
    module.setIndividualAddress(_tunnel.individualAddress());
    // The reader starts before transmit is installed, so an acknowledge for the first transmission
    // already has a thread to receive it.
    _reader = std::thread([this] { read(); });
    module.setTransmit([this](const Bytes& telegram) { transmit(telegram); });
    module.setDetach([this] { _module.detach(); });
}

RawTunnelModule::~RawTunnelModule()
{
    _module.detach();
    _stopping.store(true);
    // A transmit waiting for an acknowledge returns at once, since its predicate tests _stopping;
    // the reader sees the flag after its current next() wait.
    _acknowledged.notify_all();
    _reader.join();
}

unsigned int RawTunnelModule::failedTransmissions() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _failedTransmissions;
}

void RawTunnelModule::read()
{
    using Kind = knxnetip::RawTunnel::Datagram::Kind;
    auto lastHeartbeat = std::chrono::steady_clock::now();
    while (!_stopping.load()) {
        const knxnetip::RawTunnel::Datagram datagram = _tunnel.next(ReadWaitMs);
        // Checked after every next(), so a heartbeat goes out at most about one read slice late.
        if (std::chrono::steady_clock::now() - lastHeartbeat >= HeartbeatPeriod) {
            _tunnel.heartbeat();
            lastHeartbeat = std::chrono::steady_clock::now();
        }
        if (datagram.kind == Kind::Ack) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _ack = datagram.sequence;
            }
            _acknowledged.notify_all();
        } else if (datagram.kind == Kind::Telegram && !datagram.cemi.empty() && datagram.cemi[0] == LDataInd) {
            _module.receive(datagram.cemi);
        } else if (datagram.kind == Kind::Disconnect) {
            _disconnected.store(true);
            _acknowledged.notify_all();
            return;
        }
    }
}

void RawTunnelModule::transmit(const Bytes& telegram)
{
    if (telegram.empty())
        return;
    Bytes request = telegram;
    // Only the message code is rewritten; the empty check above keeps index 0 valid.
    request[0] = LDataReq;
    std::lock_guard<std::mutex> turn(_transmitLock);
    std::unique_lock<std::mutex> lock(_mutex);
    // The old acknowledge is cleared first, so a stale one with the same sequence number cannot
    // satisfy this wait.
    _ack.reset();
    // The lock is released during the request so the reader can store an acknowledge that arrives
    // before the wait starts; the predicate then sees it.
    lock.unlock();
    const unsigned char sequence = _tunnel.request(request);
    lock.lock();
    _acknowledged.wait_for(lock, AckWait,
                           [&] { return _ack == sequence || _stopping.load() || _disconnected.load(); });
    // A timeout, a stop or a server disconnect all count as a failed transmission.
    if (_ack != sequence)
        ++_failedTransmissions;
}

}  // namespace talvo::test
