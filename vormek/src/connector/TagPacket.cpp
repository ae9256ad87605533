/*
 * Keeps a comment text and level; its description adds fixed name and protocol values and these
 * two to the base packet's data and size.
 */
#include "connector/TagPacket.h"

#include "connector/PacketKeys.h"
#include "frame/FrameKeys.h"

namespace vormek::connector {

TagPacket::TagPacket(const std::string& text, int level) : _text(text), _level(level) {}

TagPacket::~TagPacket() = default;

void TagPacket::toProperties(utility::PropertyCollection& target) const {
    Packet::toProperties(target);
    target.setProperty(frame::keys::FrameName, std::string("Comment"));
    // In toPropertyCollection's copy this replaces any protocol a connector stamped.
    target.setProperty(frame::keys::FrameProtocol, std::string("tag"));
    target.setProperty(keys::TagTelegram, _text);
    target.setProperty(keys::TagLevel, _level);
}

}  // namespace vormek::connector
