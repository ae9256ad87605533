#include "knx/ConnectionBlocks.h"

namespace vormek::knx {

ConnectionBlock::ConnectionBlock(std::optional<unsigned char> fixedType)
    : _fixedType(fixedType)
{
    addFormatter(&_structureLength);
    addFormatter(&_connectionType);
    ConnectionBlock::setDefaults();
}

void ConnectionBlock::setDefaults()
{
    _structureLength.setValue(static_cast<unsigned char>(size()));
    if (_fixedType)
        _connectionType.setValue(*_fixedType);
}

bool ConnectionBlock::isValid() const
{
    return _structureLength.getValue() == size()
        && (!_fixedType || _connectionType.getValue() == *_fixedType) && Formatter::isValid();
}

// Each constructor below adds fields behind those of its base and then sizes the block again,
// so that every class starts out as its setDefaults leaves it.

TunnelingCRI::TunnelingCRI() : AbstractCRI(TunnelConnection)
{
    addFormatter(&_layer);
    addFormatter(&_reserved);
    setDefaults();
}

ExtendedTunnelingCRI::ExtendedTunnelingCRI()
{
    addFormatter(&_individualAddress);
    setDefaults();
}

TunnelingCRD::TunnelingCRD() : AbstractCRD(TunnelConnection)
{
    addFormatter(&_individualAddress);
    setDefaults();
}

}  // namespace vormek::knx
