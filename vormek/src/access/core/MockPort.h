// MockPort: a KNX port without an interface behind it (type key "mock").
//
// It opens like any KNX port (cEMI, link layer, TP1, maximal APDU length 254, no local transport
// layer) without asking anything, reports every telegram it is given as sent and never receives.
// What it leaves to the KNX port goes through local device management and so fails once the wait
// for the interface's answer times out. The factory's list of types offered to the user leaves it
// out.
#pragma once

#include "access/core/KnxPort.h"

namespace vormek::access {

class MockPort : public KnxPort
{
public:
    using Ptr = std::shared_ptr<MockPort>;

    MockPort();
    // Closes the port first, so nothing of it runs while it goes.
    ~MockPort() override;

    // The KNX port's table, then the mock's type key and display name again.
    void resetProperties() override;
    unsigned int readMaxApduLength() override;

protected:
    // Emits the packet as sent; waits for no confirmation.
    void txImpl(connector::PacketPtr packet) override;
    // Waits 100 ms; nothing ever arrives.
    void rxImpl() override;

    unsigned int readSupportedProtocolsImpl() override;
    void writeProtocolImpl(unsigned int protocol) override;
    unsigned int readProtocolImpl() override;
    unsigned int readSupportedLayersImpl() override;
    unsigned int writeLayerImpl(unsigned int layer) override;
    unsigned int readLayerImpl() override;
    unsigned short readMediaTypesImpl() override;

private:
    void initMockProperties();
};

}  // namespace vormek::access
