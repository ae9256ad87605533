// The connection request information (CRI) that a KNXnet/IP connect request carries and the
// connection response data block (CRD) that a positive connect response returns. Both start with
// a structure length and a connection type code; the tunnelling forms add the KNX layer, the
// requested or the assigned individual address.
#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/WordFormatter.h"

#include <optional>

namespace vormek::knx {

// Structure length (written from size) and connection type, optionally fixed by the block's kind.
class ConnectionBlock : public Formatter
{
public:
    static constexpr unsigned char DeviceManagementConnection = 0x03;
    static constexpr unsigned char TunnelConnection = 0x04;

    // Structure length := size; a block of a fixed kind also resets its connection type.
    void setDefaults() override;
    // The structure length equals size and, for a block of a fixed kind, the type is its own.
    bool isValid() const override;

    unsigned char getStructureLength() const { return _structureLength.getValue(); }
    unsigned char getConnectionType() const { return _connectionType.getValue(); }
    void setConnectionType(unsigned char type) { _connectionType.setValue(type); }

protected:
    explicit ConnectionBlock(std::optional<unsigned char> fixedType);

private:
    ByteFormatter _structureLength;
    ByteFormatter _connectionType;
    std::optional<unsigned char> _fixedType;
};

class AbstractCRI : public ConnectionBlock
{
public:
    AbstractCRI() : ConnectionBlock(std::nullopt) {}

protected:
    explicit AbstractCRI(unsigned char connectionType) : ConnectionBlock(connectionType) {}
};

class ManagementCRI : public AbstractCRI
{
public:
    ManagementCRI() : AbstractCRI(DeviceManagementConnection) {}
};

class TunnelingCRI : public AbstractCRI
{
public:
    static constexpr unsigned char LinkLayer = 0x02;
    static constexpr unsigned char RawLayer = 0x04;
    static constexpr unsigned char BusmonitorLayer = 0x80;

    TunnelingCRI();

    unsigned char getLayer() const { return _layer.getValue(); }
    void setLayer(unsigned char layer) { _layer.setValue(layer); }

private:
    ByteFormatter _layer;
    ByteFormatter _reserved;
};

class ExtendedTunnelingCRI : public TunnelingCRI
{
public:
    ExtendedTunnelingCRI();

    unsigned short getIndividualAddress() const { return _individualAddress.getValue(); }
    void setIndividualAddress(unsigned short address) { _individualAddress.setValue(address); }

private:
    WordFormatter _individualAddress;
};

class AbstractCRD : public ConnectionBlock
{
public:
    AbstractCRD() : ConnectionBlock(std::nullopt) {}

protected:
    explicit AbstractCRD(unsigned char connectionType) : ConnectionBlock(connectionType) {}
};

// The tunnel's CRD: the individual address the server gives the tunnel.
class TunnelingCRD : public AbstractCRD
{
public:
    TunnelingCRD();

    unsigned short getIndividualAddress() const { return _individualAddress.getValue(); }
    void setIndividualAddress(unsigned short address) { _individualAddress.setValue(address); }

private:
    WordFormatter _individualAddress;
};

}  // namespace vormek::knx
