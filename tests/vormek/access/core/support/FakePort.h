// FakePort: a KNX port whose interface answers are set by the test: the protocol and layer hooks,
// the mask version, media types, RF domain address and serial number. Sent telegrams are only
// recorded (and reported as sent). A layer write can be made to fail or to wait for a release,
// so tests can hold a re-initialisation in progress.
#pragma once

#include "access/core/KnxPort.h"

#include <Poco/Exception.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace talvo::test {

class FakePort : public vormek::access::KnxPort
{
public:
    using Bytes = std::vector<unsigned char>;

    ~FakePort() override { close(); }

    // Interface answers.
    unsigned int supportedProtocols = 4;
    // What the interface reports after a protocol write; 0: the protocol written.
    unsigned int protocolReadBack = 0;
    unsigned int supportedLayers = 1 | 2 | 4;
    unsigned int maskVersion = 0x07B0;
    unsigned short mediaTypes = 0x02;
    bool mediaTypesFail = false;
    Bytes rfDomainAddress{0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6};
    Bytes serialNumber{0x00, 0xC5, 0x01, 0x02, 0x03, 0x04};
    unsigned int maxApduLength = 55;

    void failLayerWrites(bool fail)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _failLayerWrites = fail;
    }
    // While held, a layer write waits until release().
    void holdLayerWrites()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _hold = true;
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _hold = false;
        _changed.notify_all();
    }
    std::vector<unsigned int> writtenLayers() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _writtenLayers;
    }
    // Waits until n layer writes have started.
    bool waitForLayerWrites(std::size_t n)
    {
        std::unique_lock<std::mutex> guard(_mutex);
        return _changed.wait_for(guard, std::chrono::seconds(20), [&] { return _writtenLayers.size() >= n; });
    }
    std::vector<unsigned int> writtenProtocols() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _writtenProtocols;
    }
    int maskVersionReads() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _maskVersionReads;
    }
    int mediaTypesReads() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _mediaTypesReads;
    }
    int layerReads() const
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _layerReads;
    }

    void readRfDomainAddress(Bytes& address) override
    {
        address = rfDomainAddress;
        setProperty("knx.rf_domain_address", address);
    }
    void readSerialNumber(Bytes& number) override
    {
        number = serialNumber;
        setProperty("knx.serial_number", number);
    }
    unsigned int readMaxApduLength() override { return maxApduLength; }

protected:
    void txImpl(vormek::connector::PacketPtr packet) override { notifyTx(std::move(packet)); }

    unsigned int readSupportedProtocolsImpl() override { return supportedProtocols; }
    void writeProtocolImpl(unsigned int protocol) override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _writtenProtocols.push_back(protocol);
        _protocol = protocol;
    }
    unsigned int readProtocolImpl() override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return protocolReadBack != 0 ? protocolReadBack : _protocol;
    }
    unsigned int readSupportedLayersImpl() override { return supportedLayers; }
    unsigned int writeLayerImpl(unsigned int layer) override
    {
        std::unique_lock<std::mutex> guard(_mutex);
        _writtenLayers.push_back(layer);
        _changed.notify_all();
        _changed.wait_for(guard, std::chrono::seconds(20), [&] { return !_hold; });
        if (_failLayerWrites)
            throw Poco::IOException("layer write failed");
        _layer = layer;
        return layer;
    }
    unsigned int readLayerImpl() override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        ++_layerReads;
        return _layer;
    }
    unsigned short readMediaTypesImpl() override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        ++_mediaTypesReads;
        if (mediaTypesFail)
            throw Poco::IOException("no media types");
        return mediaTypes;
    }
    unsigned int readMaskVersionImpl() override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        ++_maskVersionReads;
        return maskVersion;
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    bool _failLayerWrites = false;
    bool _hold = false;
    unsigned int _protocol = 0;
    unsigned int _layer = 1;
    std::vector<unsigned int> _writtenLayers;
    std::vector<unsigned int> _writtenProtocols;
    int _maskVersionReads = 0;
    int _mediaTypesReads = 0;
    int _layerReads = 0;
};

}  // namespace talvo::test
