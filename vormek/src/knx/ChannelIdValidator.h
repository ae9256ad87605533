// ChannelIdValidator: a response frame that is valid only for one communication channel. The
// KNXnet/IP connector waits with it for the CONNECTIONSTATE_RESPONSE and DISCONNECT_RESPONSE of
// its own connection, so an answer for another channel is passed over.
#pragma once

namespace vormek::knx {

template <typename Frame>
class ChannelIdValidator : public Frame
{
public:
    explicit ChannelIdValidator(unsigned char channelId) : _channelId(channelId) {}

    bool isValid() const override { return Frame::isValid() && Frame::getBody().getChannelId() == _channelId; }

    unsigned char getExpectedChannelId() const { return _channelId; }

private:
    unsigned char _channelId;
};

}  // namespace vormek::knx
