// The request/response transaction that every device service uses, and the confirmed send.
//
// sendRequestWaitResponse opens a receive queue before the request goes out (so an early answer
// is not lost), sends the request with a 1000 ms confirmation time-out, then waits "input.timeout"
// of the service for the first valid response template from the request's destination (any
// source for a broadcast), or for one that the match function accepts. A negative confirmation is
// tolerated: only when no answer comes it turns the ResponseTimeoutException into a
// NegativeConfirmException. A T_Data_Connected request makes a T_Data_Individual template numbered.
// A transaction with one device runs in that device's turn (ServicePort::takeTurn), so concurrent
// transactions with it from other threads wait for it to finish. It is one exchange of the port
// (ServicePort::Exchange): a cancel at any moment of it ends it, also one between the send and the
// wait.
#pragma once

#include "services/ServicePort.h"

namespace vormek::services {

class Service;

inline constexpr unsigned int ConfirmTimeoutMs = 1000;

// send with a 1000 ms confirmation time-out; false when it ended in NegativeConfirmException.
bool sendConfirmed(ServicePort& port, knx::AbstractFormatter& request);

// The transaction; returns the matching packet, which the template then holds decoded.
// ServicePortNotSetException (0x2002) without port; ResponseTimeoutException or
// NegativeConfirmException (0x2004) when no answer comes; what the send throws.
access::KnxPacket::Ptr sendRequestWaitResponse(Service& service, knx::AbstractFrame& request,
                                               knx::AbstractFrame& response);
access::KnxPacket::Ptr sendRequestWaitResponse(Service& service, knx::AbstractFrame& request,
                                               knx::AbstractFrame& response, const MatchFunction& match);

}  // namespace vormek::services
