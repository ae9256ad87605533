// Shared by the KNXnet/IP formatter tests and their tshark peer test: the requests the connectors
// send, built through the frame classes, with the bytes each must have.
#pragma once

#include <string>
#include <vector>

namespace talvo::test::knxnetip {

// One encoded request with the bytes it must have, written out by hand.
struct EncodedRequest {
    std::string name;
    std::vector<unsigned char> encoded;
    std::string expectedHex;
    bool overTcp = false;  // carries TCP endpoints, so it belongs in a TCP stream
};

// Every kind of request the tunnelling and device-management connectors and the search send.
std::vector<EncodedRequest> encodedRequests();

}  // namespace talvo::test::knxnetip
