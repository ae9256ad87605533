/*
 * Runs the request/response exchanges of a KNXnet/IP connection on top of the connector's scoped
 * receive queues. Each attempt opens a fresh queue, sends through the layer below, then waits with
 * waitForKnxNetIpPacket or waitForServiceType until the response, the time-out or the owner's
 * abandonment. Failed attempts are repeated up to the given count, except network errors, which
 * end the exchange at once. The UDP layer repeats exchanges and waits for data acknowledges to
 * drive the sequence counter; the TCP layer sends each exchange and data request once.
 */
#include "access/ip/tunneling/details/KnxNetIpTransportLayer.h"

#include "access/core/AccessPacket.h"
#include "access/core/Exception.h"
#include "access/ip/tunneling/details/KnxNetIpConnector.h"
#include "connector/QueueConnector.h"
#include "frame/knxnetip/Frame.h"
#include "knx/KnxNetIpFrames.h"
#include "knx/TelegramReceiver.h"
#include "utility/Timeout.h"

#include <Poco/Net/NetException.h>

#include <algorithm>
#include <fmt/format.h>

namespace vormek::access {

namespace {

// Repetitions after the first sending, so an exchange over UDP makes up to three sendings.
constexpr int UdpRepetitions = 2;
constexpr unsigned char StatusNoError = 0x00;
constexpr unsigned char StatusNoKnxConnection = 0x27;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Waits

namespace {

// The rest of a wait, unless giveUp ends it now. A wake ends a receive early like a time-out;
// the caller's loop then comes back here.
unsigned long nextWait(const utility::Timeout& timeout, const GiveUp& giveUp)
{
    // A give-up throws the same exception as an expired wait, so in attempts it counts as a failed
    // attempt, and the loop's exchangesAbandoned check then ends with
    // NoResponseLocalDeviceException.
    if (giveUp && giveUp())
        throw Poco::TimeoutException("The connection is closing");
    return timeout.remainingMs();
}

}  // namespace

connector::PacketPtr waitForKnxNetIpPacket(connector::ScopedQueueConnectorRxQueue& queue,
                                           knx::AbstractFormatter& formatter, unsigned int timeoutMs,
                                           const GiveUp& giveUp)
{
    // One deadline for the whole wait; each receive only gets what is left of it.
    const utility::Timeout timeout(static_cast<int>(timeoutMs));
    knx::TelegramReceiver receiver(queue, formatter);
    while (!timeout.isExpired()) {
        // Outside the try: giving up must end the wait, not only this receive.
        const unsigned long wait = nextWait(timeout, giveUp);
        connector::PacketPtr packet;
        try {
            packet = receiver.receive(wait);
        } catch (const Poco::TimeoutException&) {
            // Only this receive timed out; the loop checks the deadline and giveUp again before
            // the next.
            continue;
        }
        // Packets of other kinds are dropped and the wait goes on within the same deadline.
        if (packet && std::dynamic_pointer_cast<KnxNetIpPacket>(packet))
            return packet;
    }
    throw Poco::TimeoutException();
}

void waitForServiceType(connector::ScopedQueueConnectorRxQueue& queue, unsigned short serviceType,
                        frame::knxnetip::KnxNetIpFrame& result, unsigned int timeoutMs, const GiveUp& giveUp)
{
    const utility::Timeout timeout(static_cast<int>(timeoutMs));
    while (!timeout.isExpired()) {
        const unsigned long wait = nextWait(timeout, giveUp);
        connector::PacketPtr packet;
        try {
            packet = queue.receive(wait);
        } catch (const Poco::TimeoutException&) {
            continue;
        }
        // Packets that are not KNXnet/IP are passed over, as in waitForKnxNetIpPacket.
        if (!std::dynamic_pointer_cast<KnxNetIpPacket>(packet))
            continue;
        try {
            frame::knxnetip::KnxNetIpFrame frame(packet->getBuffer());
            // A valid frame of another service type is passed over too, so an unrelated frame
            // never ends the wait.
            if (frame.isValid() && frame.getServiceType() == serviceType) {
                result = frame;
                return;
            }
        } catch (const Poco::Exception&) {
            // not a readable frame: passed over
        }
    }
    throw Poco::TimeoutException();
}

// ---------------------------------------------------------------------------------------------
// KnxNetIpTransportLayer

KnxNetIpTransportLayer::KnxNetIpTransportLayer(KnxNetIpConnector& owner)
    : KnxNetIpLayer(owner)
    , _logger(Poco::Logger::get("vormek.access.KnxNetIpTransportLayer"))
{
}

void KnxNetIpTransportLayer::stop()
{
}

void KnxNetIpTransportLayer::send(const std::vector<unsigned char>& bytes)
{
    // Data goes down to the socket layer unchanged.
    passDown(bytes);
}

void KnxNetIpTransportLayer::onReceive(const connector::PacketPtr& packet)
{
    // Every received frame goes to the connector's dispatcher, which also feeds the scoped queues
    // that waits read from.
    getOwner().onRcvdKnxNetIpFrame(packet);
}

void KnxNetIpTransportLayer::onTerminated()
{
    // The receive path failed or ended; the connector takes over from here.
    getOwner().onReceivePathTerminated();
}

template <typename Wait>
connector::PacketPtr KnxNetIpTransportLayer::attempts(int repetitions, const std::vector<unsigned char>& bytes,
                                                      const Wait& wait, int* sendings)
{
    int attempt = 0;
    // With repetitions 2 the attempts are 0, 1 and 2; each first checks that the owner has not
    // abandoned its exchanges.
    while (attempt <= repetitions && !getOwner().exchangesAbandoned()) {
        try {
            // Each attempt gets its own queue, set up before the bytes go out, so the wait only
            // looks at packets queued during that attempt.
            connector::ScopedQueueConnectorRxQueue queue(getOwner());
            send(bytes);
            // Set before the wait, so it counts the last sending: when the first wait times out
            // and the second gets an answer, it ends as 2.
            if (sendings)
                *sendings = attempt + 1;
            return wait(queue);
        } catch (const Poco::Net::NetException& e) {
            if (_logger.debug())
                _logger.debug(fmt::format("Error in sendAndWait: {}", e.displayText()));
            // A socket error is not a lost datagram; repeating would not help, so it ends the
            // exchange.
            throw;
        } catch (const Poco::Exception&) {
            // A lost datagram is ordinary; what the repetitions end in is the caller's exception.
            ++attempt;
            if (_logger.debug())
                _logger.debug(fmt::format("sendAndWait, (Retries {})", attempt));
        }
    }
    // Reached when every attempt timed out, or the owner abandoned its exchanges before another
    // attempt.
    throw NoResponseLocalDeviceException();
}

connector::PacketPtr KnxNetIpTransportLayer::exchange(int repetitions, const std::vector<unsigned char>& bytes,
                                                      knx::AbstractFormatter& formatter, unsigned int timeoutMs,
                                                      int* sendings)
{
    return attempts(
        repetitions, bytes,
        [&](connector::ScopedQueueConnectorRxQueue& queue) {
            return waitForKnxNetIpPacket(queue, formatter, timeoutMs,
                                         [this] { return getOwner().exchangesAbandoned(); });
        },
        sendings);
}

void KnxNetIpTransportLayer::exchangeFrame(int repetitions, const std::vector<unsigned char>& bytes,
                                           frame::knxnetip::KnxNetIpFrame& result,
                                           unsigned short expectedServiceType, unsigned int timeoutMs)
{
    attempts(repetitions, bytes, [&](connector::ScopedQueueConnectorRxQueue& queue) {
        waitForServiceType(queue, expectedServiceType, result, timeoutMs,
                           [this] { return getOwner().exchangesAbandoned(); });
        // The frame comes back through result; the empty packet only satisfies the shared attempts
        // template.
        return connector::PacketPtr();
    });
}

// ---------------------------------------------------------------------------------------------
// UdpTransportLayer

void UdpTransportLayer::sendAndWaitFrame(bool repetitionsAllowed, const std::vector<unsigned char>& bytes,
                                         frame::knxnetip::KnxNetIpFrame& result,
                                         unsigned short expectedServiceType, unsigned int timeoutMs)
{
    exchangeFrame(repetitionsAllowed ? UdpRepetitions : 0, bytes, result, expectedServiceType, timeoutMs);
    // Runs only after a successful exchange, since a failed one throws out of exchangeFrame first.
    if (!repetitionsAllowed)
        resetSequenceCounter();
}

connector::PacketPtr UdpTransportLayer::sendAndWait(bool repetitionsAllowed, const std::vector<unsigned char>& bytes,
                                                    knx::AbstractFormatter& formatter, unsigned int timeoutMs)
{
    connector::PacketPtr response = exchange(repetitionsAllowed ? UdpRepetitions : 0, bytes, formatter, timeoutMs);
    if (!repetitionsAllowed)
        resetSequenceCounter();
    return response;
}

void UdpTransportLayer::sendData(const std::vector<unsigned char>& bytes, unsigned char channelId)
{
    // The validator accepts only the acknowledge that matches this channel and the current
    // counter.
    knx::GenericDataAckFrameValidator acknowledge(channelId, getSequenceCounter());
    int sendings = 0;
    // When no acknowledge comes, this throws and the counter stays where it was.
    exchange(UdpRepetitions, bytes, acknowledge, getOwner().getTimings().dataAckMs, &sendings);
    const unsigned char status = acknowledge.getBody().getConnectionHeader().getStatus();
    // The server took the sequence number in; it refused the request only for want of its bus.
    if (status == StatusNoError || status == StatusNoKnxConnection)
        advanceSequenceCounter();
    try {
        throwKnxNetIpStatusException(status);
    } catch (const KnxNetIpException& refusal) {
        // The acknowledge may answer any of the sendings; one of them went unacknowledged.
        if (sendings > 1)
            throw RefusedRepetitionException(refusal.displayText(), refusal);
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// TcpTransportLayer

void TcpTransportLayer::sendAndWaitFrame(bool, const std::vector<unsigned char>& bytes,
                                         frame::knxnetip::KnxNetIpFrame& result,
                                         unsigned short expectedServiceType, unsigned int timeoutMs)
{
    // TCP delivers reliably, so there is exactly one attempt whatever the caller allows, and the
    // counter is never changed.
    exchangeFrame(0, bytes, result, expectedServiceType, timeoutMs);
}

connector::PacketPtr TcpTransportLayer::sendAndWait(bool, const std::vector<unsigned char>& bytes,
                                                    knx::AbstractFormatter& formatter, unsigned int timeoutMs)
{
    return exchange(0, bytes, formatter, timeoutMs);
}

void TcpTransportLayer::sendData(const std::vector<unsigned char>& bytes, unsigned char)
{
    // No acknowledge is awaited over TCP.
    send(bytes);
}

}  // namespace vormek::access
