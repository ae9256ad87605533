// The request/response transaction that every device service uses, and the confirmed sends.
//
// sendRequestWaitResponse opens a receive queue before the request goes out (so an early answer
// is not lost), sends the request with a 1000 ms confirmation time-out, then waits "input.timeout"
// of the service for the first valid response template from the request's destination (any
// source for a broadcast), or for one that the match function accepts. Only what the queue gets
// after the request's own confirmation counts: its L_Data.con (positive or negative), or on a
// connection the confirmation that the device's T_ACK brings. Whatever came before it is dropped:
// an answer that arrives before the device confirmed the request answers an earlier one (a
// device repeating itself, or late). An answer after the confirmation is kept even when it comes
// before the wait begins. A negative confirmation is tolerated: only when no answer comes it turns
// the ResponseTimeoutException into a NegativeConfirmException (not when a connection's partner
// acknowledged a repetition of the request meanwhile). A T_Data_Connected request makes a
// T_Data_Individual template numbered.
// A transaction with one device runs in that device's turn (ServicePort::takeTurn), so concurrent
// transactions with it from other threads wait for it to finish. It is one exchange of the port
// (ServicePort::Exchange): a cancel at any moment of it ends it, also one between the send and the
// wait. A transaction of a request that writes (RequestEffect::Writes) cancelled once its request
// went to the port's link ends with CancelledAfterWriteException: the device may have taken it; a
// cancel before (in the device's turn, while the connection opens) is OperationCancelledException.
// One whose request went to the link and that ends without learning whether the device took it
// (no answer, no acknowledgement, the connection or the port ended before either came) ends with
// WriteOutcomeUnknownException (rethrowAfterWrite). A negative confirmation does not tell that the
// device did not take the request: it says that the interface got no acknowledgement on the line,
// which the device may have sent and the line lost. So a write whose request was confirmed
// negatively and then not answered has an unknown outcome, with or without a connection; on a
// connection, which repeats its data after a negative L_Data.con of the first sending, the
// partner's T_ACK of a repetition confirms the request after all. A write is told not written only
// when its request cannot have left the interface (the kernel's handedOver: the port was not open,
// the server refused it, the connection ended before the data went out). An answer that reached the port before
// the request's confirmation is not taken even on a connection (it may repeat an earlier one): a
// write answered only that early ends with WriteOutcomeUnknownException too.
#pragma once

#include "services/ServicePort.h"

namespace vormek::services {

class Service;

inline constexpr unsigned int ConfirmTimeoutMs = 1000;

// Whether a request changes what the device holds; it decides what a cancel after its send means.
enum class RequestEffect
{
    Reads,
    Writes,
};

// send with a 1000 ms confirmation time-out; false when it ended in NegativeConfirmException.
// handedOver as for ServicePort::send.
bool sendConfirmed(ServicePort& port, knx::AbstractFormatter& request, bool* handedOver = nullptr);

// A write request sent with a 1000 ms confirmation time-out, in its device's turn, without an
// answer to wait for. True once it is confirmed positively; on a connection whose first sending was
// confirmed negatively, once the partner acknowledges a repetition (the confirmation wait's time
// again). False when it was confirmed negatively and nothing confirmed it after all: the device may
// have taken the request all the same, which only the caller can find out (a memory write reads the
// bytes back). A cancel before the request went to the link is OperationCancelledException, one
// after it CancelledAfterWriteException; any other failure after it went to the link as
// rethrowAfterWrite; otherwise as send.
[[nodiscard]] bool sendWrite(ServicePort& port, knx::AbstractFrame& request);

// Inside a handler, for a write whose request went to the link: throws the failure on, as
// WriteOutcomeUnknownException with the failure's display text as its message when it leaves open
// whether the device took the write (ResponseTimeoutException, NegativeConfirmException,
// DisconnectedException, ConfirmTimeoutException, ConnectionFailedException,
// RefusedRepetitionException, carried as its nested exception, and a plain ServicesException: a
// failure of the port's send after it had the request).
[[noreturn]] void rethrowAfterWrite();

// The transaction; returns the matching packet, which the template then holds decoded.
// ServicePortNotSetException (0x2002) without port; ResponseTimeoutException or
// NegativeConfirmException (0x2004) when no answer comes; what the send throws.
access::KnxPacket::Ptr sendRequestWaitResponse(Service& service, knx::AbstractFrame& request,
                                               knx::AbstractFrame& response,
                                               RequestEffect effect = RequestEffect::Reads);
access::KnxPacket::Ptr sendRequestWaitResponse(Service& service, knx::AbstractFrame& request,
                                               knx::AbstractFrame& response, const MatchFunction& match,
                                               RequestEffect effect = RequestEffect::Reads);

}  // namespace vormek::services
