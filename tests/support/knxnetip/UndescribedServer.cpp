#include "support/knxnetip/UndescribedServer.h"

#include "support/knxnetip/KnxNetIpBytes.h"

#include <Poco/Net/DatagramSocket.h>

namespace talvo::test::knxnetip {

namespace {

namespace kip = talvo::test::ipbytes;

constexpr unsigned short SearchRequest = 0x0201;
constexpr unsigned short DescriptionRequest = 0x0203;
constexpr unsigned short ConnectRequest = 0x0205;
constexpr unsigned short SearchRequestExtended = 0x020B;

// A UDP port that nothing of the namespace uses now (the kernel's pick for a socket that goes at
// once; it does not give it out again soon).
unsigned short freeUdpPort()
{
    Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress("0.0.0.0", 0));
    return socket.address().port();
}

}  // namespace

const std::string UndescribedServer::SearchInterface = "10.201.0.1";

UndescribedServer::UndescribedServer() : _searchPort(freeUdpPort())
{
    kip::DeviceInfo info;
    info.name = "undescribed";
    _searchResponse = kip::searchResponse(kip::hpai({127, 0, 0, 1}, _server.udpPort()), info, {{2, 2}, {3, 2}, {4, 2}});
    _server.setFixedAnswer(SearchRequest, {_searchResponse});
    for (unsigned short silent : {DescriptionRequest, ConnectRequest, SearchRequestExtended})
        _server.dropIncoming(silent, -1);
    _server.answerSearches(SearchInterface, _searchPort);
}

}  // namespace talvo::test::knxnetip
