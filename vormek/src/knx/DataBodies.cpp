/*
 * Builds the request and acknowledge bodies from a connection header and, for requests only, a
 * greedy cEMI field, and fills either kind for one exchange on a channel.
 */
#include "knx/DataBodies.h"

namespace vormek::knx {

namespace {

void setChannel(ConnectionHeader& header, unsigned char channelId, unsigned char sequenceCounter)
{
    header.setChannelId(channelId);
    header.setSequenceCounter(sequenceCounter);
}

}  // namespace

DataRequestBody::DataRequestBody(unsigned short serviceType) : KnxNetIpBody(serviceType)
{
    addFormatter(&_connectionHeader);
    // The greedy cEMI field must stay last because it takes every byte after the header.
    addFormatter(&_cemi);
}

DataAckBody::DataAckBody(unsigned short serviceType, bool checksServiceType)
    : KnxNetIpBody(serviceType, checksServiceType)
{
    addFormatter(&_connectionHeader);
}

void setupDataRequestBody(DataRequestBody& body, const std::vector<unsigned char>& cemi,
                          unsigned char channelId, unsigned char sequenceCounter)
{
    // Defaults come first, so the channel, counter and cEMI bytes set next are written over them.
    body.setDefaults();
    setChannel(body.getConnectionHeader(), channelId, sequenceCounter);
    body.setCemi(cemi);
}

void setupDataAckBody(DataAckBody& body, unsigned char channelId, unsigned char sequenceCounter)
{
    body.setDefaults();
    setChannel(body.getConnectionHeader(), channelId, sequenceCounter);
    body.getConnectionHeader().setStatus(0);
}

}  // namespace vormek::knx
