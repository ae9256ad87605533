// The 4-byte connection header at the start of every KNXnet/IP tunnelling and device-configuration
// request and acknowledge body (knx/DataBodies.h): structure length, channel id, sequence counter,
// status (reserved in requests).
#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"

namespace vormek::knx {

class ConnectionHeader : public Formatter
{
public:
    ConnectionHeader();

    // Structure length := size (4), status 0.
    void setDefaults() override;

    unsigned char getStructureLength() const { return _structureLength.getValue(); }
    unsigned char getChannelId() const { return _channelId.getValue(); }
    void setChannelId(unsigned char channelId) { _channelId.setValue(channelId); }
    unsigned char getSequenceCounter() const { return _sequenceCounter.getValue(); }
    void setSequenceCounter(unsigned char counter) { _sequenceCounter.setValue(counter); }
    unsigned char getStatus() const { return _status.getValue(); }
    void setStatus(unsigned char status) { _status.setValue(status); }

private:
    ByteFormatter _structureLength;
    ByteFormatter _channelId;
    ByteFormatter _sequenceCounter;
    ByteFormatter _status;
};

}  // namespace vormek::knx
