/*
 * Answers the KNX port's interface hooks with fixed values: cEMI as supported and read-back
 * protocol, link layer as supported and read layer, TP1 as medium and 254 as maximal APDU length.
 * A written layer is reported back unchanged. Sending only reports the packet as sent and
 * receiving only sleeps, so the open's choice of protocol and layer succeeds without an interface.
 */
#include "access/core/MockPort.h"

#include "access/core/PortKeys.h"
#include "connector/ConnectorKeys.h"

#include <Poco/Thread.h>

namespace vormek::access {

namespace {

constexpr unsigned int MockMaxApduLength = 254;
constexpr unsigned short MediumTp1 = 0x02;
constexpr long IdleReceiveMs = 100;

}  // namespace

MockPort::MockPort()
{
    initMockProperties();
}

MockPort::~MockPort()
{
    // A destructor that let an exception out would end the program, so any failure of close stops
    // here.
    try {
        close();
    } catch (...) {
        // Nothing is left to report a failed close to.
    }
}

void MockPort::resetProperties()
{
    KnxPort::resetProperties();
    initMockProperties();
}

void MockPort::initMockProperties()
{
    setProperty(connector::keys::PortType, std::string("mock"));
    setProperty(keys::PortTypeDescription, std::string("Mock Port"));
}

unsigned int MockPort::readMaxApduLength()
{
    return MockMaxApduLength;
}

void MockPort::txImpl(connector::PacketPtr packet)
{
    notifyTx(std::move(packet));
}

void MockPort::rxImpl()
{
    Poco::Thread::sleep(IdleReceiveMs);
}

unsigned int MockPort::readSupportedProtocolsImpl()
{
    return ProtocolCEmi;
}

void MockPort::writeProtocolImpl(unsigned int)
{
}

unsigned int MockPort::readProtocolImpl()
{
    return ProtocolCEmi;
}

unsigned int MockPort::readSupportedLayersImpl()
{
    return LayerLink;
}

unsigned int MockPort::writeLayerImpl(unsigned int layer)
{
    return layer;
}

unsigned int MockPort::readLayerImpl()
{
    return LayerLink;
}

unsigned short MockPort::readMediaTypesImpl()
{
    return MediumTp1;
}

}  // namespace vormek::access
