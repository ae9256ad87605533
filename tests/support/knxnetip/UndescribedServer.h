// A KNXnet/IP server that the device search finds and that then answers nothing more: a test
// server that answers the SEARCH_REQUEST on the test namespace's first interface (10.201.0.1) as a
// server of core version 2, whose control endpoint is its own 127.0.0.1 port, and leaves every
// unicast request (DESCRIPTION_REQUEST, SEARCH_REQUEST_EXTENDED, CONNECT_REQUEST) unanswered. A
// search that finds it waits for its extended description (three attempts of 4 s), and an open
// of a tunnelling port to it waits for its description. For the tests of what is given up and
// what is waited for while an interface does not answer. Set up and read on the test's own thread;
// the server answers on its own.
#pragma once

#include "support/knxnetip/KnxNetIpTestServer.h"

namespace talvo::test::knxnetip {

class UndescribedServer
{
public:
    // The namespace's interface on which the server answers searches.
    static const std::string SearchInterface;

    UndescribedServer();

    // Where a search must be sent to find it (a free UDP port, not the standard 3671, so that
    // parallel tests do not meet), and its unicast port on 127.0.0.1.
    unsigned short searchPort() const { return _searchPort; }
    unsigned short udpPort() const { return _server.udpPort(); }
    KnxNetIpTestServer& server() { return _server; }
    // The SEARCH_RESPONSE it answers a search with.
    const KnxNetIpTestServer::Bytes& searchResponse() const { return _searchResponse; }

private:
    unsigned short _searchPort;
    KnxNetIpTestServer::Bytes _searchResponse;
    KnxNetIpTestServer _server;
};

}  // namespace talvo::test::knxnetip
