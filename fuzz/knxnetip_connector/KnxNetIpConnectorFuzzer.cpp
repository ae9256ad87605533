// Feeds arbitrary datagrams to the receive path of connected tunnelling and device management
// connectors: unsolicited and malformed frames, frames for foreign channels, disconnects,
// connect responses, feature responses and data requests with any sequence counter. The
// connectors run over an in-memory socket layer that plays a well-behaved server for their own
// requests, so they stay connected (or reconnect) between inputs. The same bytes also go through
// the TCP stream framing.
//
// The connectors report through the synchronous notification handler, so everything an input
// allocates is freed before the input ends: with the asynchronous one, its worker freed the
// reports later, libFuzzer saw more allocations than frees after almost every input and ran a
// whole LeakSanitizer scan each time (about 70 inputs/s instead of well over 1000).
#include "access/core/AccessPacket.h"
#include "access/ip/tunneling/details/DeviceConfigurationConnector.h"
#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"
#include "access/ip/tunneling/details/KnxNetIpStreamFraming.h"
#include "access/ip/tunneling/details/TunnelingConnector.h"
#include "connector/ConnectorNotificationHandler.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

using namespace vormek::access;
using vormek::connector::ConnectorNotificationHandler;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes frame(unsigned short serviceType, const Bytes& body)
{
    const std::size_t total = body.size() + 6;
    Bytes bytes{0x06, 0x10, static_cast<unsigned char>(serviceType >> 8), static_cast<unsigned char>(serviceType),
                static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// A server in memory: answers the connector's own requests, ignores everything else.
class LoopbackSocketLayer : public KnxNetIpSocketLayer
{
public:
    using KnxNetIpSocketLayer::KnxNetIpSocketLayer;

    unsigned short localPort() override { return 3671; }

protected:
    void openImpl() override {}
    void closeImpl() override {}
    void writeImpl(const Bytes& bytes) override
    {
        const unsigned short serviceType = static_cast<unsigned short>((bytes[2] << 8) | bytes[3]);
        const Bytes body(bytes.begin() + 6, bytes.end());
        std::lock_guard lock(_mutex);
        switch (serviceType) {
        case 0x0205: {
            const bool tunnel = body.size() > 17 && body[17] == 0x04;
            Bytes response{0x01, 0x00, 0x08, 0x01, 127, 0, 0, 1, 0x0E, 0x57};
            if (tunnel)
                response.insert(response.end(), {0x04, 0x04, 0x11, 0xF1});
            else
                response.insert(response.end(), {0x02, 0x03});
            _answers.push_back(frame(0x0206, response));
            break;
        }
        case 0x0207:
            _answers.push_back(frame(0x0208, {body.at(0), 0x00}));
            break;
        case 0x0209:
            _answers.push_back(frame(0x020A, {body.at(0), 0x00}));
            break;
        case 0x0420:
        case 0x0310:
            _answers.push_back(frame(static_cast<unsigned short>(serviceType + 1), {0x04, body.at(1), body.at(2), 0x00}));
            break;
        default:
            return;
        }
        _changed.notify_all();
    }
    bool readImpl(std::vector<vormek::connector::PacketPtr>& packets) override
    {
        std::unique_lock lock(_mutex);
        if (!_changed.wait_for(lock, std::chrono::milliseconds(PollTimeoutMs), [this] { return !_answers.empty(); }))
            return false;
        packets.push_back(std::make_shared<KnxNetIpPacket>(_answers.front()));
        _answers.pop_front();
        return true;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Bytes> _answers;
};

template <typename Connector>
Connector& connected(Connector& connector)
{
    if (!connector.isConnected())
        connector.open();
    return connector;
}

template <typename Connector>
Connector* makeConnector(Connector* connector, std::weak_ptr<LoopbackSocketLayer>& layer)
{
    KnxNetIpTimings timings;
    timings.heartbeatTickMs = 3600L * 1000;
    timings.connectResponsePauseMs = 0;
    connector->setTimings(timings);
    connector->setCoreVersion(2);
    connector->setNotificationHandler(std::make_unique<ConnectorNotificationHandler>(*connector));
    connector->setSocketLayerFactory([&layer](KnxNetIpConnector& owner, const std::string& local,
                                              const std::string& server, unsigned short port, unsigned char) {
        auto made = std::make_shared<LoopbackSocketLayer>(owner, local, server, port);
        layer = made;
        return made;
    });
    connector->setConnectionParameters("127.0.0.1", "127.0.0.1", 3671, 1, false);
    return connector;
}

struct Connectors
{
    Connectors()
    {
        Poco::Logger::root().setLevel("none");
        for (const std::string& name : {"vormek.access.KnxNetIpConnector", "vormek.access.TunnelingConnector",
                                        "vormek.access.DeviceConfigurationConnector",
                                        "vormek.access.KnxNetIpSocketLayer", "vormek.access.KnxNetIpTransportLayer",
                                        "vormek.connector.QueueConnector"})
            Poco::Logger::get(name).setLevel("none");
    }
    ~Connectors()
    {
        tunnel->close();
        management->close();
    }
    std::weak_ptr<LoopbackSocketLayer> tunnelLayer;
    std::weak_ptr<LoopbackSocketLayer> managementLayer;
    std::unique_ptr<TunnelingConnector> tunnel{makeConnector(new TunnelingConnector(), tunnelLayer)};
    std::unique_ptr<DeviceConfigurationConnector> management{
        makeConnector(new DeviceConfigurationConnector(false), managementLayer)};
};

// Splits the input into datagrams: a length byte, then that many bytes.
std::vector<Bytes> datagrams(const uint8_t* data, std::size_t size)
{
    std::vector<Bytes> found;
    std::size_t offset = 0;
    while (offset < size) {
        const std::size_t length = std::min<std::size_t>(data[offset], size - offset - 1);
        ++offset;
        found.emplace_back(data + offset, data + offset + length);
        offset += length;
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static Connectors connectors;

    for (const Bytes& datagram : datagrams(data, size)) {
        if (datagram.empty())
            continue;
        connected(*connectors.tunnel);
        connected(*connectors.management);
        // As the receive worker hands a datagram on: receive notification, then dispatch.
        for (auto* layer : {&connectors.tunnelLayer, &connectors.managementLayer})
            if (auto socketLayer = layer->lock())
                socketLayer->onReceive(std::make_shared<KnxNetIpPacket>(datagram));
    }
    (void)connectors.tunnel->getCrd();

    Bytes stream(data, data + size);
    for (const Bytes& found : takeKnxNetIpFrames(stream, {0x10}).frames) {
        if (found.size() < 6 || found.size() > LongestStreamFrame)
            __builtin_trap();
    }
    return 0;
}
