/*
 * Reads and writes the KNXnet/IP connection header: structure length, communication channel id and
 * sequence counter in bytes 0-2. The default constructor builds an owned header and runs init,
 * which writes Size into byte 0. The byte constructor only checks the size and writes nothing, so
 * the structure length stays whatever the bytes hold.
 */
#include "frame/knxnetip/ConnectionHeader.h"

#include "frame/knxnetip/Constants.h"
#include "utility/PropertyCollection.h"

namespace vormek::frame::knxnetip {

ConnectionHeader::ConnectionHeader() : AbstractProtocolFrame(Size, Size) {
    // Without init, byte 0 would not hold the structure length.
    init();
}

ConnectionHeader::ConnectionHeader(unsigned char* data, std::size_t length, bool view)
    : AbstractProtocolFrame(data, length, view) {
    // Rejects fewer than Size bytes; byte 0 is not checked against Size.
    requireSize(Size);
}

unsigned char ConnectionHeader::getStructureLength() const {
    return getByte(0);
}

unsigned char ConnectionHeader::getCommunicationChannelId() const {
    return getByte(1);
}

void ConnectionHeader::setCommunicationChannelId(unsigned char channelId) {
    setByte(1, channelId);
}

unsigned char ConnectionHeader::getSequenceCounter() const {
    return getByte(2);
}

void ConnectionHeader::setSequenceCounter(unsigned char counter) {
    setByte(2, counter);
}

void ConnectionHeader::init() {
    AbstractProtocolFrame::init();
    // Only byte 0 is set; the channel id and counter keep what the base init left.
    setByte(0, static_cast<unsigned char>(Size));
}

void ConnectionHeader::toProperties(utility::PropertyCollection& properties) const {
    // The base description comes first, then the name and the three fields.
    AbstractProtocolFrame::toProperties(properties);
    describeName(properties, ProtocolName, "ConnectionHeader");
    describeField(properties, "structure_length", [this] { return getStructureLength(); });
    describeField(properties, "communication_channel_id", [this] { return getCommunicationChannelId(); });
    describeField(properties, "sequence_counter", [this] { return getSequenceCounter(); });
}

}  // namespace vormek::frame::knxnetip
