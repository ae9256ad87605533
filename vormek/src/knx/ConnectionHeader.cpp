/*
 * Lays out the four header bytes in wire order and fills the structure length from their combined
 * size.
 */
#include "knx/ConnectionHeader.h"

namespace vormek::knx {

ConnectionHeader::ConnectionHeader()
{
    addFormatter(&_structureLength);
    addFormatter(&_channelId);
    addFormatter(&_sequenceCounter);
    addFormatter(&_status);
    // Runs only after all four fields are added, so that size() counts every one of them.
    ConnectionHeader::setDefaults();
}

void ConnectionHeader::setDefaults()
{
    _structureLength.setValue(static_cast<unsigned char>(size()));
    _status.setValue(0);
}

}  // namespace vormek::knx
