// The 4-byte connection header at the start of connection-oriented KNXnet/IP bodies (tunnelling
// requests and features): structure length, channel id, sequence counter and a reserved or status
// byte. The tunnelling connector writes channel id and sequence counter through a view of it.
#pragma once

#include "frame/AbstractProtocolFrame.h"

namespace vormek::frame::knxnetip {

class ConnectionHeader : public AbstractProtocolFrame {
public:
    static constexpr std::size_t Size = 4;

    // An owning header 04 00 00 00.
    ConnectionHeader();
    // BufferTooSmallException below 4 bytes.
    ConnectionHeader(unsigned char* data, std::size_t length, bool view);

    unsigned char getStructureLength() const;
    unsigned char getCommunicationChannelId() const;
    void setCommunicationChannelId(unsigned char channelId);
    unsigned char getSequenceCounter() const;
    void setSequenceCounter(unsigned char counter);

    void toProperties(utility::PropertyCollection& properties) const override;
    void init() override;
};

}  // namespace vormek::frame::knxnetip
